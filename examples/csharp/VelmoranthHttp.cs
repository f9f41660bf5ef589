// VelmoranthHttp from C#: the ten functions declared for P/Invoke, and a small Session class
// over them. Builds with Mono's mcs or any .NET compiler; needs nothing beyond the base library.
//
// The library is found by the name "VelmoranthHttp": VelmoranthHttp.dll on Windows (beside the
// program or on the DLL search path; x64 only, so the program must run as a 64-bit process),
// libVelmoranthHttp.so.1 on Linux under Mono through the dllmap in fetch.exe.config.
//
// Types: every int is a C int (32 bits). A byte[] goes as a pointer to its first byte (null
// for none), a ref int as the int* length: the buffer's capacity in bytes on the way in, a size
// on the way out. Wide text (const wchar_t*) differs by platform: UTF-16 on Windows, where
// CharSet.Unicode hands a string over as it is, and UTF-32 on Linux, where it must go as
// zero-terminated UTF-32 bytes (a UTF-16 string there reads as garbage: ERR_BAD_URL). Text
// coming back is UTF-8.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Velmoranth {
    // The functions that take no wide text: one declaration serves every platform.
    public static class Native {
        public const string Library = "VelmoranthHttp";

        public const int ERR_BAD_URL = -1;
        public const int ERR_CONNECT = -2;
        public const int ERR_OPEN_REQUEST = -3;
        public const int ERR_SEND = -4;
        public const int ERR_RECEIVE = -5;
        public const int ERR_BAD_HANDLE = -99;

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int HttpInit();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void HttpClose(int handle);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void HttpClearCookies(int handle);

        // Text copy-out: at most length - 1 bytes and a zero byte; the full size comes back.
        // A null buffer asks for the size only.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void HttpGetCookies(int handle, [Out] byte[] buffer, ref int length);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void HttpGetLocation(int handle, [Out] byte[] buffer, ref int length);

        // The message is written whole (with its zero byte) or not at all; returns its size
        // without the zero byte.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int HttpGetLastError(int handle, [Out] byte[] buffer, ref int length);

        // The same function with a null length: returns the size including the zero byte
        // (for a session's message; a bad handle's follows the thread's last error, which the
        // runtime may change between two calls).
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl,
                   EntryPoint = "HttpGetLastError")]
        public static extern int HttpGetLastErrorSize(int handle, IntPtr buffer, IntPtr length);
    }

    // Windows: wchar_t is UTF-16, as a .NET string is.
    public static class NativeUtf16 {
        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl,
                   CharSet = CharSet.Unicode)]
        public static extern void HttpSetUserAgent(int handle, string agent);

        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl,
                   CharSet = CharSet.Unicode)]
        public static extern int HttpGet(int handle, string url, [Out] byte[] responseBuffer,
                                         ref int responseLength);

        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl,
                   CharSet = CharSet.Unicode)]
        public static extern int HttpPost(int handle, string url, byte[] body, int bodyLength,
                                          [Out] byte[] responseBuffer, ref int responseLength);

        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl,
                   CharSet = CharSet.Unicode)]
        public static extern void HttpSetCookies(int handle, string cookieText);
    }

    // Linux (wchar_t of 32 bits): each text is a zero-terminated array of UTF-32 units, made
    // by Text.
    public static class NativeUtf32 {
        public static byte[] Text(string text) {
            return text == null ? null : new UTF32Encoding(false, false).GetBytes(text + "\0");
        }

        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void HttpSetUserAgent(int handle, byte[] agent);

        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int HttpGet(int handle, byte[] url, [Out] byte[] responseBuffer,
                                         ref int responseLength);

        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int HttpPost(int handle, byte[] url, byte[] body, int bodyLength,
                                          [Out] byte[] responseBuffer, ref int responseLength);

        [DllImport(Native.Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void HttpSetCookies(int handle, byte[] cookieText);
    }

    // The outcome of a request: Result is the HTTP status (0 when unreadable) or a negative
    // ERR_ code; Body holds the body bytes kept (at most the buffer size - 1).
    public sealed class Response {
        public int Result;
        public byte[] Body;
    }

    // One session of the library. Not for two threads at once; sessions on different threads
    // may run at the same time.
    public sealed class Session : IDisposable {
        public const int DefaultBodySize = 1 << 20;

        static readonly bool WideIsUtf16 = Environment.OSVersion.Platform == PlatformID.Win32NT;
        delegate void CopyOut(int handle, byte[] buffer, ref int length);
        int handle;

        public Session() {
            handle = Native.HttpInit();
            if (handle == 0) throw new InvalidOperationException("no session: " + LastErrorOf(0));
        }

        public void Dispose() {
            if (handle != 0) Native.HttpClose(handle);
            handle = 0;
        }

        public string UserAgent {
            set {
                if (WideIsUtf16)
                    NativeUtf16.HttpSetUserAgent(handle, value);
                else
                    NativeUtf32.HttpSetUserAgent(handle, NativeUtf32.Text(value));
            }
        }

        // The session's cookies, "a=1; b=2"; setting replaces them (null empties the list).
        public string Cookies {
            get { return CopyOutText(Native.HttpGetCookies); }
            set {
                if (WideIsUtf16)
                    NativeUtf16.HttpSetCookies(handle, value);
                else
                    NativeUtf32.HttpSetCookies(handle, NativeUtf32.Text(value));
            }
        }

        // The Location of the last response when it was a 3xx, else "".
        public string Location {
            get { return CopyOutText(Native.HttpGetLocation); }
        }

        // "WinHTTP error: <code> (0x<code in hex>)" for the last failed send or receive.
        public string LastError {
            get { return LastErrorOf(handle); }
        }

        public Response Get(string url, int bodySize = DefaultBodySize) {
            return Send(url, null, bodySize);
        }

        // body: the form, already encoded ("a=1&b=2"); sent as it is.
        public Response Post(string url, byte[] body, int bodySize = DefaultBodySize) {
            return Send(url, body ?? new byte[0], bodySize);
        }

        Response Send(string url, byte[] body, int bodySize) {
            if (bodySize < 1) throw new ArgumentOutOfRangeException("bodySize");
            var buffer = new byte[bodySize];
            int length = buffer.Length;
            int result;
            if (WideIsUtf16)
                result = body == null ? NativeUtf16.HttpGet(handle, url, buffer, ref length)
                                      : NativeUtf16.HttpPost(handle, url, body, body.Length, buffer,
                                                             ref length);
            else
                result = body == null ? NativeUtf32.HttpGet(handle, NativeUtf32.Text(url), buffer,
                                                            ref length)
                                      : NativeUtf32.HttpPost(handle, NativeUtf32.Text(url), body,
                                                             body.Length, buffer, ref length);
            var kept = new byte[length];
            Array.Copy(buffer, kept, length);
            return new Response { Result = result, Body = kept };
        }

        // Asks for the size with a null buffer, then copies with room for the zero byte.
        string CopyOutText(CopyOut copy) {
            int size = 0;
            copy(handle, null, ref size);
            if (size <= 0) return "";
            var buffer = new byte[size + 1];
            int length = buffer.Length;
            copy(handle, buffer, ref length);
            return Encoding.UTF8.GetString(buffer, 0, Math.Min(length, buffer.Length - 1));
        }

        // A buffer of 39 bytes holds every message; with one too small nothing usable comes.
        static string LastErrorOf(int handle) {
            var buffer = new byte[39];
            int length = buffer.Length;
            int size = Native.HttpGetLastError(handle, buffer, ref length);
            return size < buffer.Length ? Encoding.ASCII.GetString(buffer, 0, size) : "";
        }
    }
}
