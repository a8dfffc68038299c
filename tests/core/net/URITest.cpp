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
                    TParseCase{"https://[::1]:8443/x", "https", "[::1]", "8443", "/", "x", ""},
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
