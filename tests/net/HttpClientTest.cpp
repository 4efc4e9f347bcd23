// The HTTP client over the in-memory stream: request blocks byte for byte, URL splitting, reply
// header parsing at every cut, reply-code outcomes, redirects, time-outs and the event order.
#include "net/HttpClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "net/AheadStream.h"
#include "net/MemoryStream.h"
#include "support/TempDir.h"

namespace toravin {
namespace {

constexpr const char* kAccept1 =
    "Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff\r\n";
constexpr const char* kAccept2 =
    "Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript\r\n";
constexpr const char* kContentType = "Content-type: application/x-www-form-urlencoded\r\n";

struct MemHttp {
  std::shared_ptr<TMemoryPeer> peer = std::make_shared<TMemoryPeer>();
  THttpClient http;
  std::vector<std::string> events;
  MemHttp() {
    http.StreamFactory = [p = peer] { return std::make_unique<TMemoryStream>(p); };
    http.Resolver = [](const std::string& name) {
      return name.ends_with(".invalid") ? CompletedHostLookup(kWsaHostNotFound, 0)
                                        : CompletedHostLookup(0, 0x7f000001);
    };
    http.OnAboutToSend = [this](THttpClient&) { events.push_back("AboutToSend"); };
    http.OnConnect = [this](TSockClient&) { events.push_back("Connect"); };
    http.OnPacketRecvd = [this](TSockClient&) {
      if (events.empty() || events.back() != "PacketRecvd") events.push_back("PacketRecvd");
    };
    http.OnSuccess = [this](CmdType c) { events.push_back("Success " + std::to_string(c)); };
    http.OnFailure = [this](CmdType c) { events.push_back("Failure " + std::to_string(c)); };
    http.OnDisconnect = [this](TSockClient&) { events.push_back("Disconnect"); };
    http.OnConnectionFailed = [this](TSockClient&) { events.push_back("ConnectionFailed"); };
    http.OnRedirect = [this](bool&) { events.push_back("Redirect"); };
  }
  void Reply(const std::string& text) { peer->replies.push_back(text); }
  const std::string& Sent(std::size_t i = 0) const { return peer->requests.at(i); }
};

std::string Ok(const std::string& body, const std::string& extra = "") {
  return "HTTP/1.0 200 OK\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TEST(HttpClient, DirectGetRequestBlockIsByteExact) {
  MemHttp m;
  m.Reply(Ok("x"));
  m.http.Get("http://www.example.com/dir/a.jpg");
  EXPECT_EQ(m.Sent(), std::string("GET /dir/a.jpg HTTP/1.0\r\nHost: www.example.com\r\n") +
                          kAccept1 + kAccept2 + kContentType + "\r\n");
}

TEST(HttpClient, ProxyRequestCarriesTheWholeUrl) {
  MemHttp m;
  m.Reply(Ok("x"));
  m.http.Proxy = "127.0.0.1";
  m.http.ProxyPort = 3128;
  m.http.Get("http://www.example.com:8080/a.jpg");
  EXPECT_EQ(m.Sent(), std::string("GET http://www.example.com:8080/a.jpg HTTP/1.0\r\n") +
                          "Proxy-Connection: Keep-Alive\r\nHost: www.example.com\r\n" + kAccept1 +
                          kAccept2 + kContentType + "\r\n");
  EXPECT_EQ(m.http.Port, 8080);
}

TEST(HttpClient, UrlSplitting) {
  struct Case {
    std::string url, requestLine, host, requestUrlAfter;
    int port;
  } cases[] = {
      {"http://h.test", "GET / HTTP/1.0", "h.test", "http://h.test/", 80},
      {"http://h.test/", "GET / HTTP/1.0", "h.test", "http://h.test/", 80},
      {"http://h.test:8080/p?q=1", "GET /p?q=1 HTTP/1.0", "h.test", "http://h.test:8080/p?q=1",
       8080},
      {"HTTP://H.test/A", "GET /A HTTP/1.0", "H.test", "HTTP://H.test/A", 80},
      {"h.test/x/y", "GET /x/y HTTP/1.0", "h.test", "h.test/x/y", 80},
      {"gopher://h.test/1", "GET /1 HTTP/1.0", "h.test", "gopher://h.test/1", 70},
  };
  for (const Case& c : cases) {
    MemHttp m;
    m.Reply(Ok(""));
    m.http.Get(c.url);
    EXPECT_EQ(m.Sent().substr(0, m.Sent().find("\r\n")), c.requestLine) << c.url;
    EXPECT_EQ(m.http.Host, c.host) << c.url;
    EXPECT_EQ(m.http.Port, c.port) << c.url;
    EXPECT_EQ(m.http.RequestURL, c.requestUrlAfter) << c.url;
    EXPECT_EQ(m.Sent().find("Host: " + c.host + "\r\n"), m.Sent().find("\r\n") + 2) << c.url;
  }
}

TEST(HttpClient, LongPathIsCutTo256) {
  MemHttp m;
  m.Reply(Ok(""));
  std::string path = "/" + std::string(300, 'p');
  m.http.Get("http://h.test" + path);
  EXPECT_EQ(m.http.RequestPath, path.substr(0, 256));
  EXPECT_EQ(m.Sent().substr(0, 4 + 256 + 1), "GET " + path.substr(0, 256) + " ");
}

TEST(HttpClient, UrlErrorsAreRaisedBeforeAnythingHappens) {
  struct Case {
    std::string url, text;
  } cases[] = {
      {"", "Empty URL"},
      {"https://h.test:abc/", "'abc' is not a valid integer value"},
      {"http://h.test:abc/", "'abc' is not a valid integer value"},
      {"http://h.test:99999/", "'99999' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    MemHttp m;
    try {
      m.http.Get(c.url);
      ADD_FAILURE() << c.url;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.text);
    }
    EXPECT_TRUE(m.events.empty()) << c.url;
    EXPECT_EQ(m.peer->connects, 0);
  }
}

TEST(HttpClient, ReplyHeaderParsesTheSameAtEveryCut) {
  const std::string header =
      "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nset-cookie: id=42; path=/\r\n"
      "Content-Length: 10\r\nLocation: http://x.test/y\r\n\r\n";
  const std::string body = "0123456789";
  for (std::size_t chunk = 1; chunk <= header.size() + body.size(); ++chunk) {
    MemHttp m;
    m.peer->chunk = chunk;
    m.Reply(header + body);
    m.http.Get("http://h.test/a.jpg");
    ASSERT_EQ(m.http.ReplyCode, 200) << chunk;
    EXPECT_EQ(m.http.Header, header) << chunk;
    EXPECT_EQ(m.http.Body, body) << chunk;
    EXPECT_EQ(m.http.ContentLength, 10);
    EXPECT_EQ(m.http.BytesReceived, 10);
    EXPECT_EQ(m.http.ReceivedCookie, "id=42; path=/");
    EXPECT_EQ(m.http.RedirectURL, "http://x.test/y");
  }
}

TEST(HttpClient, LfOnlyHeaderAndHeaderNamesNeedABlank) {
  MemHttp m;
  m.Reply("HTTP/1.0 200 OK\nContent-Length:5\nLOCATION: /z\n\nbody");
  m.http.Get("http://h.test/");
  EXPECT_EQ(m.http.ContentLength, 0);  // no blank after the colon: not recognised
  EXPECT_EQ(m.http.RedirectURL, "/z");
  EXPECT_EQ(m.http.Header, "HTTP/1.0 200 OK\nContent-Length:5\nLOCATION: /z\n\n");
  EXPECT_EQ(m.http.Body, "body");
}

TEST(HttpClient, AbsurdContentLengthsNeitherOverflowNorCrash) {
  struct Case {
    std::string value;
    std::int64_t expected;
  } cases[] = {
      {"12345678901234567890", THttpClient::kMaxContentLength},
      {"99999999999999999999999999", THttpClient::kMaxContentLength},
      {"-5", 0},
      {"3000000000", 3000000000LL},
      {"abc", 0},
      {"  7 bytes", 7},
  };
  for (const Case& c : cases) {
    MemHttp m;
    m.Reply("HTTP/1.0 200 OK\r\nContent-Length: " + c.value + "\r\n\r\nshort");
    m.http.Get("http://h.test/");
    EXPECT_EQ(m.http.ContentLength, c.expected) << c.value;
    EXPECT_EQ(m.http.Body, "short");
  }
}

TEST(HttpClient, StatusLineVariants) {
  struct Case {
    std::string line;
    int code;
  } cases[] = {
      {"HTTP/1.0 404 Not Found\r\n", 404}, {"HTTP/1.1 200\r\n", 200},
      {"HTTP/1.0 abc x\r\n", 0},           {"garbage\r\n", 0},
      {"HTTP/1.0 99999999999 x\r\n", 0},   {"HTTP/1.0  302  Moved\r\n", 302},
  };
  for (const Case& c : cases) {
    MemHttp m;
    m.Reply(c.line + "\r\n");
    m.http.OnRedirect = nullptr;
    m.http.Get("http://h.test/");
    EXPECT_EQ(m.http.ReplyCode, c.code) << c.line;
  }
}

TEST(HttpClient, OutcomeByReplyCode) {
  struct Case {
    int code;
    const char* outcome;
  } cases[] = {{200, "Success 0"}, {204, "Success 0"}, {298, "Success 0"}, {299, "Failure 0"},
               {303, "Failure 0"}, {304, "Failure 0"}, {399, "Failure 0"}, {400, "Failure 0"},
               {404, "Failure 0"}, {503, "Failure 0"}};
  for (const Case& c : cases) {
    MemHttp m;
    m.Reply("HTTP/1.0 " + std::to_string(c.code) + " X\r\nLocation: /elsewhere\r\n\r\npage");
    m.http.Get("http://h.test/");
    EXPECT_EQ(m.events, (std::vector<std::string>{"AboutToSend", "Connect", "PacketRecvd",
                                                  c.outcome, "Disconnect"}))
        << c.code;
    EXPECT_EQ(m.http.Body, "page");
    EXPECT_EQ(m.peer->connects, 1) << c.code;
  }
}

TEST(HttpClient, EmptyReplyIsSuccessWithNothing) {
  MemHttp m;
  m.Reply("");
  m.http.Get("http://h.test/");
  EXPECT_EQ(m.http.ReplyCode, 0);
  EXPECT_EQ(m.http.Header, "");
  EXPECT_EQ(m.http.Body, "");
  EXPECT_EQ(m.events,
            (std::vector<std::string>{"AboutToSend", "Connect", "Success 0", "Disconnect"}));
}

TEST(HttpClient, RedirectWithCookieIsFollowedAndCookieKept) {
  MemHttp m;
  m.Reply(
      "HTTP/1.0 302 Found\r\nSet-Cookie: s=1\r\nLocation: http://other.test:81/new/p.jpg\r\n\r\n");
  m.Reply(Ok("final"));
  m.Reply(Ok("later"));
  m.http.Get("http://h.test/old");
  EXPECT_EQ(m.http.Body, "final");
  EXPECT_EQ(m.http.Host, "other.test");
  EXPECT_EQ(m.http.Port, 81);
  EXPECT_EQ(m.Sent(1), std::string("GET /new/p.jpg HTTP/1.0\r\nHost: other.test\r\n") + kAccept1 +
                           kAccept2 + "Cookie: s=1\r\n" + kContentType + "\r\n");
  EXPECT_EQ(m.events, (std::vector<std::string>{"AboutToSend", "Connect", "Disconnect", "Redirect",
                                                "AboutToSend", "Connect", "PacketRecvd",
                                                "Success 0", "Disconnect"}));
  m.http.Get("http://third.test/");
  EXPECT_NE(m.Sent(2).find("Cookie: s=1\r\n"), std::string::npos);
}

TEST(HttpClient, RelativeRedirectKeepsHostAndPort) {
  struct Case {
    std::string location, requestLine;
  } cases[] = {
      {"/abs/x.jpg", "GET /abs/x.jpg HTTP/1.0"},
      {"x.jpg", "GET /dir/x.jpg HTTP/1.0"},
      {"sub/x.jpg", "GET /dir/sub/x.jpg HTTP/1.0"},
  };
  for (const Case& c : cases) {
    MemHttp m;
    m.Reply("HTTP/1.0 301 Moved\r\nLocation: " + c.location + "\r\n\r\n");
    m.Reply(Ok("ok"));
    m.http.Get("http://h.test:8081/dir/page.htm");
    EXPECT_EQ(m.http.Host, "h.test") << c.location;
    EXPECT_EQ(m.http.Port, 8081) << c.location;
    EXPECT_EQ(m.Sent(1).substr(0, m.Sent(1).find("\r\n")), c.requestLine);
    EXPECT_EQ(m.http.RequestURL,
              "http://h.test:8081" + c.requestLine.substr(4, c.requestLine.size() - 13));
  }
}

TEST(HttpClient, RedirectLoopEndsAfterTwentyAsFailure) {
  MemHttp m;
  for (int i = 0; i < 30; ++i) m.Reply("HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n");
  int failures = 0;
  m.http.OnFailure = [&](CmdType) { ++failures; };
  m.http.Get("http://h.test/loop");
  EXPECT_EQ(m.peer->connects, 1 + THttpClient::kMaxRedirects);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(m.http.ReplyCode, 302);
}

TEST(HttpClient, RedirectWithoutLocationEndsAsFailure) {
  MemHttp m;
  m.http.RedirectURL = "http://stale.test/";
  m.Reply("HTTP/1.0 302 Found\r\n\r\n");
  m.http.Get("http://h.test/");
  EXPECT_EQ(m.peer->connects, 1);
  EXPECT_EQ(m.events.at(2), "Failure 0");
}

TEST(HttpClient, HandledRedirectEndsTheCommand) {
  MemHttp m;
  m.Reply("HTTP/1.0 302 Found\r\nLocation: /next\r\n\r\n");
  m.http.OnRedirect = [](bool& handled) { handled = true; };
  m.http.Get("http://h.test/");
  EXPECT_EQ(m.peer->connects, 1);
  EXPECT_EQ(m.http.RequestURL, "http://h.test/next");
}

TEST(HttpClient, ConnectionRefusedFiresConnectionFailedThenRaises) {
  MemHttp m;
  m.peer->connectMode = TMemoryPeer::ConnectMode::Refuse;
  try {
    m.http.Get("http://h.test/");
    FAIL();
  } catch (const ESockError& e) {
    EXPECT_STREQ(e.what(), "Connection Failed");
  }
  EXPECT_EQ(m.events, (std::vector<std::string>{"AboutToSend", "ConnectionFailed", "Disconnect"}));
}

TEST(HttpClient, TransferStartsWithEmptyBody) {
  MemHttp m;
  m.Reply(Ok("first page"));
  m.http.Get("http://h.test/a.htm");
  EXPECT_EQ(m.http.Body, "first page");
  m.peer->connectMode = TMemoryPeer::ConnectMode::Refuse;
  EXPECT_THROW(m.http.Get("http://h.test/b.htm"), ESockError);
  EXPECT_EQ(m.http.Body, "");
  EXPECT_EQ(m.http.Header, "");
  EXPECT_EQ(m.http.ReplyCode, 0);
}

TEST(HttpClient, UnresolvableHostRaisesNullRemoteAddress) {
  MemHttp m;
  try {
    m.http.Get("http://nowhere.invalid/");
    FAIL();
  } catch (const ESockError& e) {
    EXPECT_STREQ(e.what(), "Null Remote Address");
  }
  EXPECT_EQ(m.peer->connects, 0);
}

TEST(HttpClient, TimeOutWhileReadingHeader) {
  MemHttp m;
  m.peer->silentAtEnd = true;
  m.http.TimeOut = 40;
  m.Reply("HTTP/1.0 200 OK\r\nContent-");
  try {
    m.http.Get("http://h.test/");
    FAIL();
  } catch (const EAbortError& e) {
    EXPECT_STREQ(e.what(), "Socket readln aborted");
  }
  EXPECT_EQ(m.events, (std::vector<std::string>{"AboutToSend", "Connect", "Disconnect"}));
}

TEST(HttpClient, TimeOutMidBody) {
  MemHttp m;
  m.peer->silentAtEnd = true;
  m.http.TimeOut = 40;
  m.Reply(Ok("0123456789").substr(0, 40));
  try {
    m.http.Get("http://h.test/");
    FAIL();
  } catch (const EAbortError& e) {
    EXPECT_STREQ(e.what(), "Socket capture aborted");
  }
  EXPECT_EQ(m.events,
            (std::vector<std::string>{"AboutToSend", "Connect", "PacketRecvd", "Disconnect"}));
  EXPECT_FALSE(m.http.Canceled);
  EXPECT_FALSE(m.http.Connected);
}

TEST(HttpClient, DisconnectFromHandlerEndsBodyWithoutError) {
  MemHttp m;
  m.peer->chunk = 4;
  m.Reply("HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n0123456789AB");
  m.http.OnPacketRecvd = [&](TSockClient& s) { s.Disconnect(); };
  m.http.Get("http://h.test/");
  EXPECT_EQ(m.http.Body, "0123");
  EXPECT_EQ(m.http.BytesReceived, 4);
  EXPECT_EQ(m.http.ContentLength, 12);
  EXPECT_EQ(m.events,
            (std::vector<std::string>{"AboutToSend", "Connect", "Disconnect", "Success 0"}));
}

TEST(HttpClient, AbortFromHandlerRaises) {
  MemHttp m;
  m.peer->chunk = 4;
  m.Reply("HTTP/1.0 200 OK\r\n\r\n0123456789AB");
  m.http.OnPacketRecvd = [&](TSockClient& s) { s.Abort(); };
  EXPECT_THROW(m.http.Get("http://h.test/"), EAbortError);
  EXPECT_TRUE(m.http.WaitOver);
}

TEST(HttpClient, AboutToSendEditsAreSent) {
  MemHttp m;
  m.Reply(Ok(""));
  m.http.OnAboutToSend = [](THttpClient& c) {
    c.RequestHeaders.SetKeyValue("Referer", "http://r.test/p.htm");
    c.RequestHeaders.SetKeyValue("Content-Type", "");
    c.RequestHeaders.SetKeyValue("Accept", "image/jpeg,*/*");
    c.RequestHeaders.SetKeyValue("Connection", "close");
    c.RequestHeaders.SetKeyValue("User-Agent", std::string("\nBad\r\nInj\0ected: 1\r", 19));
  };
  m.http.Get("http://h.test/a.jpg");
  EXPECT_EQ(m.Sent(), std::string("GET /a.jpg HTTP/1.0\r\nHost: h.test\r\n"
                                  "Accept: image/jpeg,*/*\r\n") +
                          kAccept2 +
                          "Referer: http://r.test/p.htm\r\nConnection: close\r\n"
                          "User-Agent: BadInjected: 1\r\n\r\n");
}

TEST(HttpClient, HeaderInfoAndBodyCommands) {
  MemHttp m;
  m.http.HeaderInfo.LocalProgram = "Agent/1";
  m.http.HeaderInfo.LocalMailAddress = "me@h.test";
  m.http.HeaderInfo.Referer = "http://r.test/";
  m.http.HeaderInfo.UserId = "Aladdin";
  m.http.HeaderInfo.Password = "open sesame";
  m.Reply(Ok(""));
  m.http.Post("http://h.test/form", "a b/c");
  EXPECT_EQ(m.Sent(), std::string("POST /form HTTP/1.0\r\nHost: h.test\r\n") + kAccept1 + kAccept2 +
                          "User-Agent: Agent/1\r\nFrom: me@h.test\r\nReferer: http://r.test/\r\n"
                          "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n" +
                          kContentType + "Content-Length: 7\r\n\r\na+b%2Fc");
}

TEST(HttpClient, EveryCommandsMethodAndExtras) {
  struct Case {
    std::function<void(THttpClient&)> run;
    std::string firstLine, extra, body;
  } cases[] = {
      {[](THttpClient& c) { c.Options("http://h.test/o"); }, "OPTIONS /o HTTP/1.0", "", ""},
      {[](THttpClient& c) { c.Head("http://h.test/o"); }, "HEAD /o HTTP/1.0", "", ""},
      {[](THttpClient& c) { c.Delete("http://h.test/o"); }, "DELETE /o HTTP/1.0", "", ""},
      {[](THttpClient& c) { c.Put("http://h.test/o", std::string("b\0n", 3)); }, "PUT /o HTTP/1.0",
       "Content-Length: 3\r\n", std::string("b\0n", 3)},
      {[](THttpClient& c) { c.Patch("http://h.test/o", "pp"); }, "PATCH /o HTTP/1.0",
       "Content-Length: 2\r\n", "pp"},
      {[](THttpClient& c) { c.Trace("http://h.test/o", "t"); }, "TRACE /o HTTP/1.0",
       "Content-Length: 1\r\n", "t"},
      {[](THttpClient& c) { c.Copy("http://h.test/o", "/t"); }, "COPY /o HTTP/1.0",
       "URI-header: /t\r\n", ""},
      {[](THttpClient& c) { c.Move("http://h.test/o", "/t"); }, "MOVE /o HTTP/1.0",
       "URI-header: /t\r\n", ""},
      {[](THttpClient& c) { c.Link("http://h.test/o", "/t"); }, "LINK /o HTTP/1.0",
       "Link: /t\r\nContent-Length: 8\r\n", "Send.dat"},
      {[](THttpClient& c) { c.Unlink("http://h.test/o", "/t"); }, "UNLINK /o HTTP/1.0",
       "Link: /t\r\nContent-Length: 8\r\n", "Send.dat"},
  };
  for (const Case& c : cases) {
    MemHttp m;
    m.Reply(Ok(""));
    c.run(m.http);
    EXPECT_EQ(m.Sent(), c.firstLine + "\r\nHost: h.test\r\n" + kAccept1 + kAccept2 + kContentType +
                            c.extra + "\r\n" + c.body);
  }
}

TEST(HttpClient, SendCustomWritesNoRequestLine) {
  MemHttp m;
  m.Reply(Ok(""));
  m.http.OnAboutToSend = [](THttpClient& c) { c.RequestHeaders.Insert(0, "BREW /pot HTTP/1.0"); };
  m.http.SendCustom("http://h.test/pot", "milk");
  EXPECT_EQ(m.Sent(), std::string("BREW /pot HTTP/1.0\r\nHost: h.test\r\n") + kAccept1 + kAccept2 +
                          kContentType + "Content-Length: 4\r\n\r\nmilk");
}

TEST(HttpClient, FileModes) {
  test::TempDir dir;
  MemHttp m;
  test::WriteFileBytes(dir.File("up.dat"), std::string("file\0body", 9));
  m.Reply(Ok("reply body", "X-A: 1\r\n"));
  m.http.InputFileMode = true;
  m.http.OutputFileMode = true;
  m.http.Body = dir.File("body.bin");
  m.http.Header = dir.File("head.txt");
  m.http.Put("http://h.test/u", dir.File("up.dat"));
  EXPECT_EQ(test::ReadFileBytes(dir.File("body.bin")), "reply body");
  EXPECT_EQ(test::ReadFileBytes(dir.File("head.txt")),
            "HTTP/1.0 200 OK\r\nX-A: 1\r\nContent-Length: 10\r\n\r\n");
  EXPECT_NE(m.Sent().find(std::string("Content-Length: 9\r\n\r\nfile\0body", 28)),
            std::string::npos);
  EXPECT_EQ(m.http.BytesReceived, 10);
}

TEST(HttpClient, MissingUploadFileFailsBeforeConnecting) {
  MemHttp m;
  m.http.OutputFileMode = true;
  EXPECT_THROW(m.http.Put("http://h.test/u", "/nonexistent/file"), std::runtime_error);
  EXPECT_EQ(m.peer->connects, 0);
}

TEST(HttpClient, BodyIsExactWhateverContentLengthAnnounces) {
  struct Case {
    std::size_t announced, actual;
  } cases[] = {{200000, 300000}, {500000, 200000}, {300000, 300000}, {0, 250000}};
  for (const Case& c : cases) {
    std::string body;
    for (std::size_t i = 0; i < c.actual; ++i) body += static_cast<char>('a' + i % 23);
    for (std::size_t chunk : {std::size_t{1000}, std::size_t{65536}}) {
      MemHttp m;
      m.peer->chunk = chunk;
      m.Reply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(c.announced) + "\r\n\r\n" +
              body);
      m.http.Get("http://h.test/");
      EXPECT_EQ(m.http.Body, body) << c.announced << " " << c.actual << " " << chunk;
      EXPECT_EQ(m.http.BytesReceived, static_cast<std::int64_t>(c.actual));
    }
  }
}

// A stream that serves a header and then `total` body bytes, generated on the fly.
class LargeStream : public TByteStream {
 public:
  explicit LargeStream(std::int64_t total) : m_left(total) {
    m_head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n";
  }
  bool IsOpen() const override { return m_open; }
  int Connect(std::uint32_t, std::uint16_t) override {
    m_open = true;
    return 0;
  }
  int PollConnect(int) override { return 0; }
  std::int64_t Receive(char* buffer, std::size_t size, bool peek) override {
    if (!m_open) return -kWsaNotConnected;
    if (m_pos < m_head.size()) {
      std::size_t n = std::min(size, m_head.size() - m_pos);
      std::memcpy(buffer, m_head.data() + m_pos, n);
      if (!peek) m_pos += n;
      return static_cast<std::int64_t>(n);
    }
    std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(size), m_left);
    std::memset(buffer, 'z', static_cast<std::size_t>(n));
    if (!peek) m_left -= n;
    return n;
  }
  std::int64_t Send(const char*, std::size_t size) override {
    return static_cast<std::int64_t>(size);
  }
  bool WaitReadable(int) override { return true; }
  bool WaitWritable(int) override { return true; }
  void Close() override { m_open = false; }

 private:
  std::string m_head;
  std::size_t m_pos = 0;
  std::int64_t m_left;
  bool m_open = false;
};

TEST(HttpClient, BodiesBeyondTwoGibibytesAreCountedIn64Bits) {
  const std::int64_t total = (std::int64_t{1} << 31) + 12345;
  THttpClient http;
  http.StreamFactory = [total] { return std::make_unique<LargeStream>(total); };
  http.InputFileMode = true;
  http.Body = "/dev/null";
  std::int64_t lastSeen = 0;
  http.OnPacketRecvd = [&](TSockClient& s) { lastSeen = s.BytesReceived; };
  http.Get("http://127.0.0.1/big");
  EXPECT_EQ(http.ContentLength, total);
  EXPECT_EQ(http.BytesReceived, total);
  EXPECT_EQ(lastSeen, total);
}

struct StringSink : TBodySink {
  std::string bytes;
  void Write(const char* b, std::size_t n) override { bytes.append(b, n); }
};

TEST(HttpClient, SuccessBodyGoesToTheSinkAtEveryCut) {
  const std::string body(200000, 'x');
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
    SCOPED_TRACE(chunk);
    MemHttp m;
    m.peer->chunk = chunk;
    StringSink sink;
    std::vector<int> asked;
    m.http.OnBodySink = [&](THttpClient& c) -> TBodySink* {
      asked.push_back(c.ReplyCode);
      return &sink;
    };
    m.Reply("HTTP/1.0 302 Found\r\nLocation: /b\r\n\r\nmoved");
    m.Reply(Ok(chunk == 1 ? body.substr(0, 3000) : body));
    m.http.Get("http://h/a");
    const std::string expected = chunk == 1 ? body.substr(0, 3000) : body;
    EXPECT_EQ(asked, std::vector<int>{200});  // the redirect's body stays in memory
    EXPECT_EQ(sink.bytes, expected);
    EXPECT_EQ(m.http.Body, "");
    EXPECT_EQ(m.http.BytesReceived, static_cast<std::int64_t>(expected.size()));
  }
}

TEST(HttpClient, BodyHeldInMemoryEndsAtTheLimit) {
  struct Case {
    std::int64_t limit;
    std::string expected;
  };
  const Case cases[] = {{-1, "0123456789"}, {4, "0123"}, {0, ""}, {10, "0123456789"}};
  for (const Case& c : cases) {
    MemHttp m;
    m.peer->chunk = 3;
    m.Reply(Ok("0123456789"));
    m.http.BodyLimit = c.limit;
    m.http.Get("http://h/a");
    EXPECT_EQ(m.http.Body, c.expected) << c.limit;
    EXPECT_EQ(m.http.ContentLength, 10);
  }
}

// A reply fetched ahead and handed over (part of it received, the rest still on the connection;
// or the request only partly sent, or the connection still being made) is handled with the same
// events, body and counters as when the client fetches it itself, and the request goes out once.
TEST(HttpClient, ReplyHandedOverFromAheadIsHandledLikeItsOwn) {
  const std::string reply = Ok(std::string(150000, 'r'), "Content-Type: image/jpeg\r\n");
  MemHttp own;
  own.Reply(reply);
  own.http.Get("http://h/a.jpg");
  const std::string request = own.Sent();
  struct Case {
    std::size_t received, sent;
    bool connecting;
  } const cases[] = {
      {0, request.size(), false},
      {10, request.size(), false},
      {70000, request.size(), false},
      {reply.size(), request.size(), false},
      {0, 10, false},
      {0, 0, false},
      {0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.received << " " << c.sent << " " << c.connecting);
    MemHttp ahead;
    auto rest = std::make_shared<TMemoryPeer>();
    rest->replies.push_back(reply.substr(c.received));
    int handed = 0;
    ahead.http.OnReadyStream = [&](THttpClient& h) -> std::unique_ptr<TByteStream> {
      ++handed;
      EXPECT_EQ(h.RequestBlock(), request);
      auto live = std::make_unique<TMemoryStream>(rest);
      live->Connect(0, 0);
      return std::make_unique<TAheadStream>(reply.substr(0, c.received), std::move(live), 0, c.sent,
                                            c.connecting);
    };
    ahead.http.Get("http://h/a.jpg");
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(ahead.events, own.events);
    EXPECT_EQ(ahead.http.Body, own.http.Body);
    EXPECT_EQ(ahead.http.Header, own.http.Header);
    EXPECT_EQ(ahead.http.BytesReceived, own.http.BytesReceived);
    EXPECT_EQ(ahead.peer->connects, 0);  // no connection of its own
    // Only what had not gone out yet goes out now.
    ASSERT_EQ(rest->requests.size(), 1u);
    EXPECT_EQ(rest->requests[0], request.substr(c.sent));
  }
}

// A body held ahead, whole or in part, reaches a sink as it would have arrived: by length, in
// chunks or up to the close, with a connection kept or not.
TEST(HttpClient, ABodyHeldAheadReachesTheSinkAsItsOwnWould) {
  std::string body(150000, ' ');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i * 7 % 26);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n";
  std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += 40000) {
    const std::string piece = body.substr(at, 40000);
    chunked += (std::ostringstream() << std::hex << piece.size()).str() + "\r\n" + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  const std::string replies[] = {
      head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
      chunked,
      "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + body,
      // More than announced: the rest is no part of the body.
      head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "more",
  };
  for (const bool kept : {false, true}) {
    for (const std::string& reply : replies) {
      const std::size_t headEnd = reply.find("\r\n\r\n") + 4;
      for (const std::size_t received :
           {std::size_t{0}, std::size_t{10}, headEnd, headEnd + 70000, reply.size()}) {
        SCOPED_TRACE(testing::Message() << kept << " " << reply.substr(0, 40) << " " << received);
        StringSink ownSink, aheadSink;
        MemHttp own, ahead;
        for (MemHttp* m : {&own, &ahead}) {
          if (kept) m->http.Pool = std::make_shared<TConnectionPool>();
          m->http.OnBodySink = [&ownSink, &aheadSink, m, &own](THttpClient&) -> TBodySink* {
            return m == &own ? &ownSink : &aheadSink;
          };
        }
        own.Reply(reply);
        own.http.Get("http://h/a.jpg");
        auto rest = std::make_shared<TMemoryPeer>();
        rest->replies.push_back(reply.substr(received));
        ahead.http.OnReadyStream = [&](THttpClient&) -> std::unique_ptr<TByteStream> {
          auto live = std::make_unique<TMemoryStream>(rest);
          live->Connect(0, 0);
          return std::make_unique<TAheadStream>(reply.substr(0, received), std::move(live), 0,
                                                own.Sent().size(), false);
        };
        ahead.http.Get("http://h/a.jpg");
        if (kept || reply == replies[0] || reply == replies[2]) {
          EXPECT_EQ(ownSink.bytes, body);
        }
        EXPECT_EQ(aheadSink.bytes, ownSink.bytes);
        EXPECT_EQ(ahead.events, own.events);
        EXPECT_EQ(ahead.http.BytesReceived, own.http.BytesReceived);
      }
    }
  }
}

}  // namespace
}  // namespace toravin
