{ fetch: one session of VelmoranthHttp from Pascal, printing what examples/csharp/Fetch.cs
  prints: the status (or the failed result), the cookies and Location afterwards, the last
  error and the body.

    fetch [-c COOKIES] [-a USER_AGENT] [-d FORM_BODY] [-n BODY_SIZE] URL

  Linux: fpc -Fl<folder of libVelmoranthHttp.so> fetch.pas; Windows (x64):
  fpc -Px86_64 fetch.pas, with VelmoranthHttp.dll beside fetch.exe. }
program fetch;

{$IFDEF FPC}{$MODE OBJFPC}{$H+}{$CODEPAGE UTF8}{$ENDIF}

uses
  VelmoranthHttp;

const
  Usage = 'usage: fetch [-c COOKIES] [-a USER_AGENT] [-d FORM_BODY] [-n BODY_SIZE] URL';

function ResultName(Code: Int32): string;
begin
  case Code of
    ERR_BAD_URL: Result := 'ERR_BAD_URL';
    ERR_CONNECT: Result := 'ERR_CONNECT';
    ERR_OPEN_REQUEST: Result := 'ERR_OPEN_REQUEST';
    ERR_SEND: Result := 'ERR_SEND';
    ERR_RECEIVE: Result := 'ERR_RECEIVE';
    ERR_BAD_HANDLE: Result := 'ERR_BAD_HANDLE';
  else
    Result := 'unknown';
  end;
end;

{ A command-line argument (the locale's bytes, UTF-8 on Linux) as a UnicodeString. }
function Arg(Index: Integer): UnicodeString;
begin
  Result := UTF8Decode(ParamStr(Index));
end;

var
  Session, Status, Length, BodySize, I, Bad: Int32;
  Cookies, Agent, Url: UnicodeString;
  Form: UTF8String;
  HaveCookies, HaveAgent, HaveForm: Boolean;
  Body: array of AnsiChar;
  UrlText, CookieText, AgentText: TVhText;
begin
  HaveCookies := False;
  HaveAgent := False;
  HaveForm := False;
  BodySize := 1 shl 20;
  Url := '';
  Bad := 0;
  I := 1;
  while (I <= ParamCount) and (Bad = 0) do
  begin
    if (ParamStr(I) = '-c') and (I < ParamCount) then
    begin
      Inc(I);
      Cookies := Arg(I);
      HaveCookies := True;
    end
    else if (ParamStr(I) = '-a') and (I < ParamCount) then
    begin
      Inc(I);
      Agent := Arg(I);
      HaveAgent := True;
    end
    else if (ParamStr(I) = '-d') and (I < ParamCount) then
    begin
      Inc(I);
      Form := ParamStr(I);
      HaveForm := True;
    end
    else if (ParamStr(I) = '-n') and (I < ParamCount) then
    begin
      Inc(I);
      Val(ParamStr(I), BodySize, Bad);
      if BodySize < 1 then
        Bad := 1;
    end
    else if (Url = '') and (Copy(ParamStr(I), 1, 1) <> '-') then
      Url := Arg(I)
    else
      Bad := 1;
    Inc(I);
  end;
  if (Bad <> 0) or (Url = '') then
  begin
    WriteLn(StdErr, Usage);
    Halt(2);
  end;

  Session := HttpInit;
  if Session = 0 then
  begin
    WriteLn(StdErr, 'no session: ', VhLastError(0));
    Halt(1);
  end;
  if HaveCookies then
  begin
    CookieText := VhText(Cookies);
    HttpSetCookies(Session, VhPtr(CookieText));
  end;
  if HaveAgent then
  begin
    AgentText := VhText(Agent);
    HttpSetUserAgent(Session, VhPtr(AgentText));
  end;

  SetLength(Body, BodySize);
  Length := BodySize; { capacity in; the body bytes kept out (at most BodySize - 1) }
  UrlText := VhText(Url);
  if HaveForm then
    Status := HttpPost(Session, VhPtr(UrlText), PAnsiChar(Form), System.Length(Form), @Body[0],
      @Length)
  else
    Status := HttpGet(Session, VhPtr(UrlText), @Body[0], @Length);

  if Status >= 0 then
    WriteLn('status ', Status)
  else
    WriteLn('result ', ResultName(Status), ' (', Status, ')');
  WriteLn('cookies ', VhCookies(Session));
  WriteLn('location ', VhLocation(Session));
  WriteLn('last error ', VhLastError(Session));
  WriteLn('body ', Length, ' bytes');
  Flush(Output);
  for I := 0 to Length - 1 do
    Write(Body[I]);
  Flush(Output);
  HttpClose(Session);
  if Status < 0 then
    Halt(1);
end.
