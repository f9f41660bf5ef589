/* Adds a PEM certificate to the local machine's trusted roots (the "Root" system store). The
 * Windows tests run it once in their private Wine prefix, so that the platform trusts the
 * test server's CA as a Windows machine trusts a CA its administrator installed.
 *
 * Usage: addroot CERT.pem
 */
#include <windows.h>

#include <wincrypt.h>

#include <stdio.h>
#include <stdlib.h>

static char* ReadWholeFile(const char* path, DWORD* size) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) return NULL;
    char* data = NULL;
    if (fseek(file, 0, SEEK_END) == 0) {
        long length = ftell(file);
        if (length > 0 && fseek(file, 0, SEEK_SET) == 0) {
            data = malloc((size_t)length);
            if (data != NULL && fread(data, 1, (size_t)length, file) != (size_t)length) {
                free(data);
                data = NULL;
            }
            *size = (DWORD)length;
        }
    }
    fclose(file);
    return data;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: addroot CERT.pem\n");
        return 2;
    }
    DWORD pemSize = 0;
    char* pem = ReadWholeFile(argv[1], &pemSize);
    if (pem == NULL) {
        fprintf(stderr, "addroot: cannot read %s\n", argv[1]);
        return 1;
    }
    DWORD derSize = 0;
    BYTE* der = NULL;
    if (CryptStringToBinaryA(pem, pemSize, CRYPT_STRING_BASE64HEADER, NULL, &derSize, NULL, NULL)) {
        der = malloc(derSize);
    }
    if (der == NULL ||
        !CryptStringToBinaryA(pem, pemSize, CRYPT_STRING_BASE64HEADER, der, &derSize, NULL, NULL)) {
        fprintf(stderr, "addroot: %s holds no PEM certificate (%lu)\n", argv[1], GetLastError());
        return 1;
    }

    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (store == NULL) {
        fprintf(stderr, "addroot: cannot open the Root store (%lu)\n", GetLastError());
        return 1;
    }
    BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, derSize,
                                                  CERT_STORE_ADD_REPLACE_EXISTING, NULL);
    DWORD error = GetLastError();
    CertCloseStore(store, 0);
    free(der);
    free(pem);
    if (!added) {
        fprintf(stderr, "addroot: cannot add the certificate (%lu)\n", error);
        return 1;
    }
    return 0;
}
