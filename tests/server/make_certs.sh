#!/usr/bin/env bash
# Makes the test certificates into DIR with the openssl command (EC keys, prime256v1, but for
# the CA's):
#   ca.pem, ca.key                  a test CA, on an RSA key: Wine checks an ECDSA signature on a
#                                   certificate wrongly when its r or s has a leading zero byte
#                                   (about one certificate in a hundred), and then no TLS test
#                                   of that run can pass on the DLL
#   server.pem, server.key          signed by the CA for DNS:localhost and IP:127.0.0.1
#   wronghost.pem, wronghost.key    signed by the CA for DNS:wrong.example only
#   nameonly.pem, nameonly.key      signed by the CA for DNS:localhost only, not the address
#   selfsigned.pem, selfsigned.key  self-signed for localhost, not from the CA
# Idempotent: when every file is there and none expires within a day, nothing is done.
# Safe to run from several processes at once (a lock file in DIR, files moved in whole).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$1
mkdir -p "$dir"
files=(ca.pem ca.key server.pem server.key wronghost.pem wronghost.key nameonly.pem nameonly.key
  selfsigned.pem selfsigned.key)

complete() {
  local f
  for f in "${files[@]}"; do [ -s "$dir/$f" ] || return 1; done
  for f in ca.pem server.pem wronghost.pem nameonly.pem selfsigned.pem; do
    openssl x509 -noout -checkend 86400 -in "$dir/$f" >/dev/null 2>&1 || return 1
  done
  # A CA from before it signed with RSA is made afresh.
  openssl pkey -in "$dir/ca.key" -noout -text 2>/dev/null | grep -q '^Private-Key: (2048 bit' || return 1
}

exec 9>"$dir/.lock"
flock 9
if complete; then
  exit 0
fi

work=$(mktemp -d "$dir/.tmp.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }

# The CA.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out ca.key 2>/dev/null
openssl req -x509 -new -key ca.key -sha256 -days 3650 -subj "/CN=VelmoranthHttp Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -addext "subjectKeyIdentifier=hash" -out ca.pem

# A leaf certificate signed by the CA: NAME CN SAN
leaf() {
  local name=$1 cn=$2 san=$3
  newkey "$name.key"
  openssl req -new -key "$name.key" -subj "/CN=$cn" -out "$name.csr"
  cat >"$name.ext" <<EOF
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=$san
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EOF
  openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -set_serial "0x$(openssl rand -hex 8)" \
    -sha256 -days 825 -extfile "$name.ext" -out "$name.pem" 2>/dev/null
}
leaf server localhost "DNS:localhost,IP:127.0.0.1"
leaf wronghost wrong.example "DNS:wrong.example"
leaf nameonly localhost "DNS:localhost"

# Self-signed for localhost, from no CA the client trusts.
newkey selfsigned.key
openssl req -x509 -new -key selfsigned.key -sha256 -days 825 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -addext "extendedKeyUsage=serverAuth" -out selfsigned.pem

chmod 644 ./*.pem ./*.key
for f in "${files[@]}"; do mv -f "$f" "$dir/$f"; done
