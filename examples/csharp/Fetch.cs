// fetch.exe: one session of VelmoranthHttp from C#. Sets the cookies and User-Agent given,
// sends one GET (or a POST with -d), and prints the result, the session's cookies and
// Location afterwards, the last error and the body:
//
//   status 302
//   cookies sid=1; name=Zoë
//   location /next
//   last error WinHTTP error: 0 (0x00000000)
//   body 9 bytes
//   <the body bytes as they came>
//
// A failed request prints its ERR_ name instead of the status ("result ERR_SEND (-4)").
// Exit code: 0 for any HTTP status, 1 for a failed request, 2 for bad arguments.
//
//   Windows: csc -platform:x64 -out:fetch.exe Fetch.cs VelmoranthHttp.cs, with
//            VelmoranthHttp.dll beside fetch.exe
//   Linux:   mcs -out:fetch.exe Fetch.cs VelmoranthHttp.cs, then mono fetch.exe URL with
//            fetch.exe.config beside it and libVelmoranthHttp.so.1 on the library path
using System;
using System.IO;
using System.Text;
using Velmoranth;

static class Fetch {
    const string Usage =
        "usage: fetch.exe [-c COOKIES] [-a USER_AGENT] [-d FORM_BODY] [-n BODY_SIZE] URL";

    static int Main(string[] args) {
        string cookies = null, agent = null, form = null, url = null;
        int bodySize = Session.DefaultBodySize;
        for (int i = 0; i < args.Length; ++i) {
            bool hasValue = i + 1 < args.Length;
            if (args[i] == "-c" && hasValue)
                cookies = args[++i];
            else if (args[i] == "-a" && hasValue)
                agent = args[++i];
            else if (args[i] == "-d" && hasValue)
                form = args[++i];
            else if (args[i] == "-n" && hasValue && int.TryParse(args[i + 1], out bodySize) &&
                     bodySize >= 1)
                ++i;
            else if (url == null && !args[i].StartsWith("-"))
                url = args[i];
            else
                return Fail(Usage);
        }
        if (url == null) return Fail(Usage);

        // Text goes out as UTF-8 whatever the console's code page; the body as its bytes.
        var stdout = Console.OpenStandardOutput();
        var text = new StreamWriter(stdout, new UTF8Encoding(false));
        using (var session = new Session()) {
            if (cookies != null) session.Cookies = cookies;
            if (agent != null) session.UserAgent = agent;
            var response = form == null ? session.Get(url, bodySize)
                                        : session.Post(url, Encoding.UTF8.GetBytes(form), bodySize);

            if (response.Result >= 0)
                text.WriteLine("status {0}", response.Result);
            else
                text.WriteLine("result {0} ({1})", ResultName(response.Result), response.Result);
            text.WriteLine("cookies {0}", session.Cookies);
            text.WriteLine("location {0}", session.Location);
            text.WriteLine("last error {0}", session.LastError);
            text.WriteLine("body {0} bytes", response.Body.Length);
            text.Flush();
            stdout.Write(response.Body, 0, response.Body.Length);
            stdout.Flush();
            return response.Result >= 0 ? 0 : 1;
        }
    }

    static string ResultName(int result) {
        switch (result) {
            case Native.ERR_BAD_URL:
                return "ERR_BAD_URL";
            case Native.ERR_CONNECT:
                return "ERR_CONNECT";
            case Native.ERR_OPEN_REQUEST:
                return "ERR_OPEN_REQUEST";
            case Native.ERR_SEND:
                return "ERR_SEND";
            case Native.ERR_RECEIVE:
                return "ERR_RECEIVE";
            case Native.ERR_BAD_HANDLE:
                return "ERR_BAD_HANDLE";
            default:
                return "unknown";
        }
    }

    static int Fail(string message) {
        Console.Error.WriteLine(message);
        return 2;
    }
}
