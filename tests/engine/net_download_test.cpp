/*
 * These tests run CNetwork::Download against a local test server, then check both what landed in
 * the download folder and which requests the server logged. The fixture's Serve publishes a body
 * together with its checksum text, Download fetches it, and Read looks at the file or at a side
 * file named by suffix. Later tests call the copy loop and the checksum parser directly, without a
 * server.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/http.h"
#include "engine/network.h"
#include "lib/net/net.h"
#include "tests/engine/net_environment.h"
#include "tests/support/temp_dir.h"

namespace {

using net_test::Reply;
using net_test::Route;

// Computed with zlib straight from the bytes, so the expected value doesn't depend on the download
// code under test.
uint32_t Crc32(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Eight hex digits, a space, the decimal size and CRLF. The zero padding puts the size at index 9
// whatever the checksum is, and a case below relies on that to swap the size alone.
std::string CrcFileText(const std::string& bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%08x %zu\r\n", Crc32(bytes), bytes.size());
  return text;
}

// The offsets step by 7 modulo 251 and repeat only after 251 bytes, so a lost or repeated block of
// another length changes the content. With seed 'a' (97), byte 0 is 97, byte 1 is 104 and byte 36
// is 98 (252 % 251 = 1). Two seeds differ at every position.
std::string Payload(char seed, size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + (i * 7) % 251);
  return s;
}

// Every case runs over plain HTTP and over HTTPS (a server the test
// authority vouches for).
class DownloadTest : public ::testing::TestWithParam<net_test::Tls> {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.ok()); }

  // The fixture doesn't create the dl folder, so a first download has to make it.
  std::string Local() const { return tmp_.path() + "/dl/kv_update.exe"; }
  // A file that can't be opened reads as "<missing>", which keeps it distinct from an empty one.
  std::string Read(const std::string& suffix = "") const {
    std::ifstream in(Local() + suffix, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Serve(const std::string& body, Reply reply = Reply::Whole) {
    server_.set("/u.exe", {200, body, reply});
    server_.set("/u.exe.crc", {200, CrcFileText(body)});
  }
  // Each call uses a new CNetwork, so no state in the object carries over from one download to the
  // next.
  bool Download() {
    CNetwork network;
    return network.Download(server_.url("/u.exe"), Local());
  }

  // Members are built in this order and destroyed in reverse: the time limit and trusted authority
  // are set before the server starts and reset after it has gone.
  net_test::Environment env_;
  zorbe_test::TempDir tmp_{"zorbe_net_dl"};
  net_test::TestServer server_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Transports, DownloadTest, ::testing::Values(net_test::Tls::None, net_test::Tls::Trusted),
                         [](const auto& info) { return info.param == net_test::Tls::None ? "Plain" : "Tls"; });

TEST_P(DownloadTest, DownloadsOnceAndThenOnlyAsksForTheChecksum) {
  const std::string body = Payload('a', 20000);  // several copy blocks
  Serve(body);
  EXPECT_TRUE(Download());
  EXPECT_EQ(Read(), body);
  EXPECT_EQ(Read(".crc"), CrcFileText(body));
  EXPECT_EQ(Read(".remote.crc"), "<missing>");
  EXPECT_EQ(Read(".part"), "<missing>");
  // The checksum is asked for first, because it decides whether the file is needed at all.
  EXPECT_EQ(server_.uris(), (std::vector<std::string>{"/u.exe.crc", "/u.exe"}));

  // Empties the log, so the next check sees the second call's requests alone.
  server_.clearRequests();
  EXPECT_TRUE(Download());
  EXPECT_EQ(server_.uris(), (std::vector<std::string>{"/u.exe.crc"}));
  EXPECT_EQ(Read(), body);
  EXPECT_EQ(Read(".remote.crc"), "<missing>");

  // A new version on the server replaces the copy.
  const std::string next = Payload('b', 3000);
  Serve(next);
  EXPECT_TRUE(Download());
  EXPECT_EQ(Read(), next);
  EXPECT_EQ(Read(".crc"), CrcFileText(next));
}

// Each broken answer fails, and the copy of an earlier download stays as it
// was, with its checksum file.
TEST_P(DownloadTest, BrokenTransfersFailAndKeepThePreviousCopy) {
  // Both bodies have the same length, so only their content and checksum tell them apart.
  const std::string good = Payload('a', 10000);
  const std::string next = Payload('c', 10000);
  struct Case {
    const char* name;
    Route file;
    Route crc;
    int limitMs = net_test::Environment::kGenerousLimitMs;
  } cases[] = {
      {"body cut short", {200, next, Reply::CutShort}, {200, CrcFileText(next)}},
      {"server stalls", {200, next, Reply::Stall}, {200, CrcFileText(next)}, 300},
      {"checksum does not match", {200, next}, {200, CrcFileText(good + "x")}},
      {"size does not match", {200, next}, {200, CrcFileText(next).replace(9, 5, "9999")}},
      {"file missing on the server", {404, ""}, {200, CrcFileText(next)}},
      {"checksum is an error page", {200, next}, {200, "<html><body>Not here</body></html>"}},
  };
  for (const Case& c : cases) {
    // The stall case leaves a 300 ms limit behind; the good download of the next round must not
    // run under it.
    SetNetworkTimeoutMs(net_test::Environment::kGenerousLimitMs);
    Serve(good);
    // Sets up the earlier copy each round starts from. Without it the checks below would prove
    // nothing, so a failure here ends the test.
    ASSERT_TRUE(Download()) << c.name;
    server_.set("/u.exe", c.file);
    server_.set("/u.exe.crc", c.crc);
    SetNetworkTimeoutMs(c.limitMs);
    EXPECT_FALSE(Download()) << c.name;
    EXPECT_EQ(Read(), good) << c.name;
    EXPECT_EQ(Read(".crc"), CrcFileText(good)) << c.name;
  }
}

TEST_P(DownloadTest, AnHtmlChecksumWithNoEarlierCopyFailsWithoutAFile) {
  server_.set("/u.exe", {200, "MZ..."});
  server_.set("/u.exe.crc", {200, "<html><body>Error</body></html>"});
  EXPECT_FALSE(Download());
  EXPECT_EQ(Read(), "<missing>");
  EXPECT_EQ(Read(".remote.crc"), "<missing>");
  // The file itself is not requested once the checksum answer turns out to be unreadable.
  EXPECT_EQ(server_.uris(), (std::vector<std::string>{"/u.exe.crc"}));
}

TEST_P(DownloadTest, WithoutTheServersChecksumOnlyAnEarlierDownloadCounts) {
  EXPECT_FALSE(Download());  // nothing anywhere
  const std::string body = Payload('d', 500);
  Serve(body);
  ASSERT_TRUE(Download());
  server_.remove("/u.exe.crc");
  server_.clearRequests();
  EXPECT_TRUE(Download());
  EXPECT_EQ(server_.uris(), (std::vector<std::string>{"/u.exe.crc"}));
  // The checksum file without the file it describes is not enough.
  std::remove(Local().c_str());
  // The .crc file from the earlier download is still in the folder here.
  EXPECT_FALSE(Download());
}

TEST_P(DownloadTest, ARefusedConnectionFails) {
  CNetwork network;
  const std::string scheme = GetParam() == net_test::Tls::None ? "http" : "https";
  EXPECT_FALSE(network.Download(scheme + "://127.0.0.1:" + std::to_string(net_test::ClosedPort()) + "/u.exe", Local()));
  EXPECT_EQ(Read(), "<missing>");
}

// Links planted at the file and its side files are replaced, never written
// through: what they name stays as it was.
TEST_P(DownloadTest, LinksPlantedInTheFolderAreNotWrittenThrough) {
  // Made by hand because the links must exist before the download, and with mode 0700 because a
  // folder open to others would be refused first.
  ASSERT_EQ(::mkdir((tmp_.path() + "/dl").c_str(), 0700), 0);
  ASSERT_TRUE(tmp_.Write("victim", "keep me"));
  for (const char* suffix : {"", ".part", ".remote.crc", ".crc"})
    ASSERT_EQ(::symlink(tmp_.file("victim").c_str(), (Local() + suffix).c_str()), 0) << suffix;
  const std::string body = Payload('h', 9000);
  Serve(body);
  EXPECT_TRUE(Download());
  EXPECT_EQ(Read(), body);
  EXPECT_EQ(Read(".crc"), CrcFileText(body));
  EXPECT_EQ(tmp_.List(), (std::vector<std::string>{"dl", "victim"}));
  std::ifstream victim(tmp_.file("victim"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep me");
  struct stat st {};
  // lstat looks at the name itself. stat would follow a leftover link and report the regular file
  // behind it.
  ASSERT_EQ(::lstat(Local().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// The folder must be the user's alone: one others can reach, or a link in
// its place, refuses the download before anything is fetched.
TEST_P(DownloadTest, AFolderThatIsNotPrivateIsRefused) {
  Serve(Payload('i', 100));
  ASSERT_EQ(::mkdir(tmp_.file("elsewhere").c_str(), 0700), 0);
  for (const char* how : {"open", "link"}) {
    ::rmdir((tmp_.path() + "/dl").c_str());
    ::unlink((tmp_.path() + "/dl").c_str());
    if (std::string(how) == "open") {
      ASSERT_EQ(::mkdir((tmp_.path() + "/dl").c_str(), 0700), 0);
      // The mode given to mkdir is cut by the umask, so chmod sets the full 0777.
      ASSERT_EQ(::chmod((tmp_.path() + "/dl").c_str(), 0777), 0);
    } else {
      // The link's target is itself private (0700), so the link is the only ground for refusal.
      ASSERT_EQ(::symlink(tmp_.file("elsewhere").c_str(), (tmp_.path() + "/dl").c_str()), 0);
    }
    EXPECT_FALSE(Download()) << how;
    EXPECT_TRUE(server_.requests().empty()) << how;
    EXPECT_TRUE(std::filesystem::is_empty(tmp_.file("elsewhere"))) << how;
  }
}

TEST_P(DownloadTest, AWindowClosedDuringTheTransferStopsIt) {
  Serve(Payload('e', 20000));
  env_.lib.pumpStopAfter = 0;
  EXPECT_FALSE(Download());
  EXPECT_EQ(Read(), "<missing>");
}

TEST_P(DownloadTest, CopyKeepsTheChecksumOfExactlyTheBytesAndNoticesFailedWrites) {
  const std::string small = Payload('f', 1000);
  std::istringstream in(small);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(CopyDownloadStream(in, out, 0), 1000);
  EXPECT_EQ(LastDownloadCrc, Crc32(small));
  std::fclose(out);

  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Unbuffered, so each write reaches /dev/full and fails there at once, instead of sitting in a
  // stdio buffer until a later flush.
  std::setvbuf(full, nullptr, _IONBF, 0);
  std::istringstream in2(Payload('g', 20000));
  EXPECT_EQ(CopyDownloadStream(in2, full, 0), -1);
  std::fclose(full);
}

// An https download reaches only a server that proves its name.
TEST(HttpsDownloadTest, AServerWhoseCertificateDoesNotVerifyGetsNoRequest) {
  net_test::Environment env;
  zorbe_test::TempDir tmp("zorbe_net_dl");
  for (net_test::Tls tls : {net_test::Tls::Untrusted, net_test::Tls::OtherHost}) {
    net_test::TestServer server(tls);
    server.set("/u.exe", {200, "MZ"});
    server.set("/u.exe.crc", {200, CrcFileText("MZ")});
    CNetwork network;
    EXPECT_FALSE(network.Download(server.url("/u.exe"), tmp.path() + "/dl/u.exe"));
    // Both paths have good answers set, so an empty log shows that the connection ended before any
    // HTTP was sent.
    EXPECT_TRUE(server.requests().empty());
  }
}

// The checksum is at most eight hex digits, with an optional 0x, and nothing but whitespace may
// follow the size: "0x10 5" gives 16 and 5, while "12 34 56" is refused.
TEST(ChecksumFileTest, OnlyAHexChecksumAndADecimalSizeParse) {
  struct Case {
    const char* text;
    bool parsed;
    uint32_t crc;
    uint64_t size;
  } cases[] = {
      {"1a2B3c4d 1234", true, 0x1a2b3c4d, 1234},
      {"  ffffffff\t0\r\n", true, 0xffffffff, 0},
      {"0x10 5", true, 0x10, 5},
      {"<html>404</html>", false, 0, 0},
      {"abc", false, 0, 0},
      {"123456789 1", false, 0, 0},  // nine digits
      {"12 1x", false, 0, 0},
      {"12 34 56", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    const DownloadChecksum d = ParseDownloadChecksum(c.text);
    EXPECT_EQ(d.parsed, c.parsed) << c.text;
    // A refused text leaves zeros, even where its first number was readable, as in "12 1x".
    EXPECT_EQ(d.crc, c.crc) << c.text;
    EXPECT_EQ(d.size, c.size) << c.text;
  }
}

}  // namespace
