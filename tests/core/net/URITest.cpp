// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/URI.h"

#include <gtest/gtest.h>

namespace {

struct TParseCase {
  const char* Text;
  const char* Protocol;
  const char* Host;
  const char* Port;
  const char* Path;
  const char* Document;
  const char* Params;
};

class URIParse : public testing::TestWithParam<TParseCase> {};

TEST_P(URIParse, SplitsIntoParts) {
  const TParseCase& c = GetParam();
  const TURI uri(c.Text);
  EXPECT_EQ(uri.Protocol, c.Protocol);
  EXPECT_EQ(uri.Host, c.Host);
  EXPECT_EQ(uri.Port, c.Port);
  EXPECT_EQ(uri.Path, c.Path);
  EXPECT_EQ(uri.Document, c.Document);
  EXPECT_EQ(uri.Params, c.Params);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, URIParse,
    testing::Values(TParseCase{"http://h.example:8000/dir/page.php?x=1", "http", "h.example",
                               "8000", "/dir/", "page.php", "?x=1"},
                    TParseCase{"http://h.example", "http", "h.example", "", "/", "", ""},
                    TParseCase{"http://h.example?q=1", "http", "h.example", "", "/", "", "?q=1"},
                    TParseCase{"http://h.example/a?next=/b/c", "http", "h.example", "", "/", "a",
                               "?next=/b/c"},
                    TParseCase{"https://[::1]:8443/x", "https", "::1", "8443", "/", "x", ""},
                    TParseCase{"http://[2001:db8::1]/a", "http", "2001:db8::1", "", "/", "a", ""},
                    TParseCase{"http://u:p@[::ffff:192.0.2.1]:81?q", "http", "::ffff:192.0.2.1",
                               "81", "/", "", "?q"},
                    // A zone id would pick an interface of this machine: no host at all.
                    TParseCase{"http://[fe80::1%25eth0]:80/", "http", "", "", "/", "", ""},
                    TParseCase{"http://[fe80::1%eth0]/", "http", "", "", "/", "", ""},
                    TParseCase{"http://[h.example]/", "http", "", "", "/", "", ""},
                    TParseCase{"http://[::1/", "http", "", "", "/", "", ""},
                    TParseCase{"http://[::1]x:80/", "http", "", "", "/", "", ""},
                    TParseCase{"HTTP://[::1]:8080/", "HTTP", "::1", "8080", "/", "", ""},
                    TParseCase{"ftp://u:secret@files.example/pub/", "ftp", "files.example", "",
                               "/pub/", "", ""},
                    TParseCase{"/index.html", "", "", "", "/", "index.html", ""},
                    TParseCase{"HTTP://Host.Example/", "HTTP", "Host.Example", "", "/", "", ""}));

TEST(URI, KeepsCredentialsAndFragmentApart) {
  const TURI uri("http://u:p@h.example/page#top");
  EXPECT_EQ(uri.Username, "u");
  EXPECT_EQ(uri.Password, "p");
  EXPECT_EQ(uri.Bookmark, "top");
  EXPECT_EQ(uri.Document, "page");
}

TEST(URI, RebuildsAbsoluteURIWithoutDefaultPortCredentialsAndFragment) {
  EXPECT_EQ(TURI("http://u:p@h.example:80/a/b.html?x=1#f").GetFullURI(),
            "http://h.example/a/b.html?x=1");
  EXPECT_EQ(TURI("http://h.example:8000/a/b.html?x=1").GetFullURI(),
            "http://h.example:8000/a/b.html?x=1");
  EXPECT_EQ(TURI("http://h.example").GetFullURI(), "http://h.example/");
}

TEST(URI, RebuildsIPv6HostsInBrackets) {
  EXPECT_EQ(TURI("http://[::1]:8080/a?b").GetFullURI(), "http://[::1]:8080/a?b");
  EXPECT_EQ(TURI("http://[2001:db8::1]:80/").GetFullURI(), "http://[2001:db8::1]/");
  EXPECT_THROW(TURI("http://[fe80::1%25eth0]/").GetFullURI(), EURIError);
}

TEST(URI, SchemeIsHttpInAnyCase) {
  EXPECT_TRUE(TURI("http://h.example/").IsHTTP());
  EXPECT_TRUE(TURI("HTTP://h.example/").IsHTTP());
  EXPECT_TRUE(TURI("hTtP://h.example/").IsHTTP());
  EXPECT_FALSE(TURI("https://h.example/").IsHTTP());
  EXPECT_FALSE(TURI("/page").IsHTTP());
}

// CONNECT targets and authorities.
TEST(SplitHostPort, TakesNamesIPv4AndBracketedIPv6WithAndWithoutPort) {
  struct TCase {
    const char* Text;
    bool Valid;
    const char* Host;
    const char* Port;
  };
  const TCase cases[] = {
      {"secure.example:8443", true, "secure.example", "8443"},
      {"secure.example", true, "secure.example", ""},
      {"192.0.2.1:443", true, "192.0.2.1", "443"},
      {"[2001:db8::1]:443", true, "2001:db8::1", "443"},
      {"[2001:DB8::1]", true, "2001:DB8::1", ""},
      {"[::1]:", true, "::1", ""},
      {"[fe80::1%eth0]:443", false, "", ""},
      {"[fe80::1%25eth0]:443", false, "", ""},
      {"[::1", false, "", ""},
      {"[]:443", false, "", ""},
      {"[192.0.2.1]:443", false, "", ""},
      {"[::1]443", false, "", ""},
      // Unbracketed, an IPv6 address cannot be told from host and port.
      {"2001:db8::1", true, "2001", "db8::1"},
  };
  for (const TCase& c : cases) {
    const std::optional<THostPort> where = SplitHostPort(c.Text);
    ASSERT_EQ(where.has_value(), c.Valid) << c.Text;
    if (where) {
      EXPECT_EQ(where->Host, c.Host) << c.Text;
      EXPECT_EQ(where->Port, c.Port) << c.Text;
    }
  }
}

TEST(SplitHostPort, HostForURLBracketsIPv6Only) {
  EXPECT_EQ(HostForURL("::1"), "[::1]");
  EXPECT_EQ(HostForURL("192.0.2.1"), "192.0.2.1");
  EXPECT_EQ(HostForURL("h.example"), "h.example");
}

TEST(URI, LocalTargetIsPathDocumentAndParameters) {
  EXPECT_EQ(TURI("http://h.example:8000/dir/page.php?x=1").LocalTarget(), "/dir/page.php?x=1");
}

TEST(URI, RebuildingFailsWithoutProtocolOrHost) {
  EXPECT_THROW(TURI("/just/a/path").GetFullURI(), EURIError);
  EXPECT_THROW(TURI("").GetFullURI(), EURIError);
  EXPECT_THROW(TURI("http:///nohost").GetFullURI(), EURIError);
}

TEST(ParsePort, AcceptsOnlyWholeNumbersInRange) {
  const std::pair<const char*, int> cases[] = {{"80", 80},  {"65535", 65535}, {"", 443},
                                               {"0", 443},  {"65536", 443},   {"8a", 443},
                                               {"-1", 443}, {" 80", 443}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ParsePort(text, 443), expected) << text;
  }
}

} // namespace
