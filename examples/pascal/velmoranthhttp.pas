{ VelmoranthHttp from Free Pascal and Delphi: the ten functions as the library exports them.

  Windows: VelmoranthHttp.dll, x64 only (a 32-bit program cannot load it). Linux (Free
  Pascal): libVelmoranthHttp.so, linked with -Fl<folder of the library>.

  Types: Int32 is the C int. Wide text (const wchar_t* ) is UTF-16 on Windows (PWideChar) and
  UTF-32 on Linux (PUCS4Char); VhText makes it from a UnicodeString on either, zero-terminated.
  Buffers are bytes (PAnsiChar; nil for none); a PInt32 length is the buffer's capacity in bytes
  on the way in and a size on the way out. Text coming back is UTF-8.
  On x64 there is one calling convention, so cdecl here changes nothing on Windows. }
unit VelmoranthHttp;

{$IFDEF FPC}{$MODE OBJFPC}{$H+}{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  VelmoranthHttpLibrary = 'VelmoranthHttp.dll';
{$ELSE}
  VelmoranthHttpLibrary = 'VelmoranthHttp';
{$ENDIF}

  ERR_BAD_URL = -1;
  ERR_CONNECT = -2;
  ERR_OPEN_REQUEST = -3;
  ERR_SEND = -4;
  ERR_RECEIVE = -5;
  ERR_BAD_HANDLE = -99;

type
  PInt32 = ^Int32;
{$IFDEF MSWINDOWS}
  PVhWide = PWideChar;
  TVhText = UnicodeString;
{$ELSE}
  PVhWide = PUCS4Char;
  TVhText = UCS4String;
{$ENDIF}

function HttpInit: Int32; cdecl; external VelmoranthHttpLibrary;
procedure HttpClose(Handle: Int32); cdecl; external VelmoranthHttpLibrary;
procedure HttpSetUserAgent(Handle: Int32; Agent: PVhWide); cdecl; external VelmoranthHttpLibrary;
function HttpGet(Handle: Int32; Url: PVhWide; ResponseBuffer: PAnsiChar;
  ResponseLength: PInt32): Int32; cdecl; external VelmoranthHttpLibrary;
function HttpPost(Handle: Int32; Url: PVhWide; Body: PAnsiChar; BodyLength: Int32;
  ResponseBuffer: PAnsiChar; ResponseLength: PInt32): Int32; cdecl;
  external VelmoranthHttpLibrary;
procedure HttpSetCookies(Handle: Int32; CookieText: PVhWide); cdecl;
  external VelmoranthHttpLibrary;
procedure HttpGetCookies(Handle: Int32; Buffer: PAnsiChar; Length: PInt32); cdecl;
  external VelmoranthHttpLibrary;
procedure HttpClearCookies(Handle: Int32); cdecl; external VelmoranthHttpLibrary;
procedure HttpGetLocation(Handle: Int32; Buffer: PAnsiChar; Length: PInt32); cdecl;
  external VelmoranthHttpLibrary;
function HttpGetLastError(Handle: Int32; Buffer: PAnsiChar; Length: PInt32): Int32; cdecl;
  external VelmoranthHttpLibrary;

{ The wide text of S, zero-terminated; keep the result alive while the call runs:
    Text := VhText(Url); HttpGet(Session, VhPtr(Text), ...) }
function VhText(const S: UnicodeString): TVhText;
function VhPtr(const Text: TVhText): PVhWide;

{ The session's cookies or Location as a UTF-8 string: asks for the size, then copies. }
function VhCookies(Handle: Int32): UTF8String;
function VhLocation(Handle: Int32): UTF8String;
{ The last error message; 39 bytes hold every one. }
function VhLastError(Handle: Int32): UTF8String;

implementation

function VhText(const S: UnicodeString): TVhText;
begin
{$IFDEF MSWINDOWS}
  Result := S; { a UnicodeString is zero-terminated UTF-16 }
{$ELSE}
  Result := UnicodeStringToUCS4String(S); { UTF-32 units and a final 0 }
{$ENDIF}
end;

function VhPtr(const Text: TVhText): PVhWide;
begin
{$IFDEF MSWINDOWS}
  Result := PWideChar(Text);
{$ELSE}
  Result := @Text[0];
{$ENDIF}
end;

type
  TCopyOut = procedure(Handle: Int32; Buffer: PAnsiChar; Length: PInt32); cdecl;

function CopyOutText(Handle: Int32; Copy: TCopyOut): UTF8String;
var
  Size, Capacity: Int32;
begin
  Result := '';
  Size := 0;
  Copy(Handle, nil, @Size); { a nil buffer asks for the size }
  if Size <= 0 then
    Exit;
  SetLength(Result, Size); { the string keeps one more byte for the zero byte }
  Capacity := Size + 1;
  Copy(Handle, PAnsiChar(Result), @Capacity);
  if Capacity < Size then
    SetLength(Result, Capacity);
end;

function VhCookies(Handle: Int32): UTF8String;
begin
  Result := CopyOutText(Handle, @HttpGetCookies);
end;

function VhLocation(Handle: Int32): UTF8String;
begin
  Result := CopyOutText(Handle, @HttpGetLocation);
end;

function VhLastError(Handle: Int32): UTF8String;
var
  Buffer: array[0..38] of AnsiChar;
  Length, Size: Int32;
begin
  Length := SizeOf(Buffer);
  Size := HttpGetLastError(Handle, @Buffer[0], @Length);
  if Size < SizeOf(Buffer) then
    SetString(Result, PAnsiChar(@Buffer[0]), Size)
  else
    Result := '';
end;

end.
