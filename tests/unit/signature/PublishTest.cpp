// The publisher's tool end to end: what it writes must pass our own checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestKeys.h"
#include "platform/sim/SimFiles.h"
#include "update/Crc32.h"
#include "update/Signature.h"
#include "update/SignedDocument.h"

namespace {

using testing_keys::FreshDir;
using testing_keys::ReadFile;
using testing_keys::RunCommand;
using testing_keys::WriteFile;
using update::SignatureCheck;

// The macro holds the path of the source tree, so the tests run the tool of this tree and not an
// installed copy.
const std::string kTool = std::string(ZEMRO2_SOURCE_DIR) + "/tools/publish";

std::string Image(std::size_t size) { return testing_keys::PeImage(size, 7); }

class PublishTool : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests below share one key pair and one directory. The
  // tool makes the pair itself, and the public half is read back from its PEM file.
  static void SetUpTestSuite() {
    dir_ = FreshDir("publish");
    keys_ = dir_ + "/keys";
    ASSERT_EQ(RunCommand(kTool + " --new-key '" + keys_ + "' >/dev/null"), 0) << "tools/publish --new-key failed";
    key_ = testing_keys::PublicPointFromPem(keys_ + "/public.pem");
    // An uncompressed P-256 point is 65 bytes: 0x04, then 32 bytes each of x and y.
    // PublicPointFromPem returns an empty vector when the file is missing or holds no such key,
    // and that stops here.
    ASSERT_EQ(key_.size(), 65u);
  }

  // Runs the tool; its messages go to a log that a failure prints.
  int RunTool(const std::string& args) {
    // The shell truncates the log on each run, so lastLog_ holds the latest run alone, with both
    // output streams in it.
    const std::string log = dir_ + "/log";
    const int status = RunCommand(kTool + " " + args + " >'" + log + "' 2>&1");
    lastLog_ = ReadFile(log);
    return status;
  }
  // Single quotes keep a path with spaces whole for the shell; a value must not hold a single
  // quote itself. More options can be appended to the result, as the Authenticode test does.
  std::string Args(const std::string& key, const std::string& exe, const std::string& version,
                   const std::string& notes, const std::string& out) {
    return "--key '" + key + "' --exe '" + exe + "' --version '" + version + "' --notes '" + notes + "' --out '" +
           out + "'";
  }

  // The document's seal holds for the key, and names `exe` exactly.
  void ExpectSealOf(const std::string& document, const std::string& exe) {
    // The last check here reads lastLog_, so call this after the RunTool that wrote the document,
    // with no other run in between.
    const auto seal = update::CheckDocumentSeal(document, {key_});
    EXPECT_EQ(seal.check, update::DocumentCheck::Ok) << update::DocumentCheckName(seal.check);
    EXPECT_EQ(seal.file.size, exe.size());
    EXPECT_EQ(std::string(seal.file.sha256.begin(), seal.file.sha256.end()), testing_keys::Sha256(exe));
    EXPECT_NE(lastLog_.find("with key " + update::KeyId(key_)), std::string::npos) << lastLog_;
  }

  // Shared by the tests, and so are the file names in dir_: three tests write notes.txt, each
  // before it runs the tool.
  static std::string dir_, keys_;
  static std::vector<std::uint8_t> key_;
  std::string lastLog_;
};

std::string PublishTool::dir_, PublishTool::keys_;
std::vector<std::uint8_t> PublishTool::key_;

TEST_F(PublishTool, SignedFileAndVersionDocumentPassOurChecks) {
  const std::string image = Image(50000);
  WriteFile(dir_ + "/ZEMRO2.exe", image);
  // UTF-8 with a byte-order mark and LF line ends, as an editor writes it.
  WriteFile(dir_ + "/notes.txt",
            "\xEF\xBB\xBF\xD0\x92\xD0\xB5\xD1\x80\xD1\x81\xD0\xB8\xD1\x8F 2\n"  // "Версия 2"
            "\n"
            "Fixed the WIN key.\n");
  const std::string out = dir_ + "/out";

  ASSERT_EQ(RunTool(Args(keys_ + "/private.pem", dir_ + "/ZEMRO2.exe", "2", dir_ + "/notes.txt", out)), 0)
      << lastLog_;

  const std::string signedExe = ReadFile(out + "/ZEMRO2.exe");
  // 50000 is a multiple of 8, so nothing is padded and the file grows by the trailer alone: 24
  // bytes of fields and a 64-byte signature.
  ASSERT_EQ(signedExe.size(), image.size() + 88);
  EXPECT_EQ(signedExe.substr(0, image.size()), image) << "the image itself stays unchanged";
  EXPECT_EQ(lastLog_.find("Authenticode"), std::string::npos) << "no certificate, no Authenticode: " << lastLog_;

  sim::SimFiles files;
  files.files["version"] = signedExe;
  // The file was signed as version 2: a program at version 1 takes it, one that is already at 2
  // must not.
  EXPECT_EQ(update::VerifyUpdateFile(files, "version", 1, {key_}), SignatureCheck::Ok);
  EXPECT_EQ(update::VerifyUpdateFile(files, "version", 2, {key_}), SignatureCheck::NotNewer);

  // The CRC line covers the whole signed file, in the form the program
  // compares; the text ends at a NUL, and the seal after it names the
  // file's exact size and SHA-256.
  const std::string crcLine = update::CrcText(update::Crc32(signedExe.data(), signedExe.size()));
  const std::string document = ReadFile(out + "/version");
  // The notes come out converted: the byte-order mark is dropped, UTF-8 becomes code page 1251 and
  // LF becomes CRLF. Before them stand the product, the version and the CRC, one line each.
  EXPECT_EQ(document.substr(0, document.find('\0')), "ZEMRO2\r\n2\r\n" + crcLine +
                                                         "\r\n"
                                                         "\xC2\xE5\xF0\xF1\xE8\xFF 2\r\n"  // "Версия 2" in 1251
                                                         "\r\n"
                                                         "Fixed the WIN key.\r\n");
  ExpectSealOf(document, signedExe);
}

TEST_F(PublishTool, AnImageOfAnyLengthIsPaddedForTheCertificateTable) {
  // 3003 bytes need 5 zeros to reach 3008. With the 88-byte trailer the file is 3096 bytes, again
  // a multiple of 8, so a certificate table appended later starts on the 8-byte grid.
  const std::string image = Image(3000) + "odd";
  WriteFile(dir_ + "/odd.exe", image);
  WriteFile(dir_ + "/notes.txt", "Notes\n");
  ASSERT_EQ(RunTool(Args(keys_ + "/private.pem", dir_ + "/odd.exe", "2", dir_ + "/notes.txt", dir_ + "/odd")), 0)
      << lastLog_;
  // The output is called ZEMRO2.exe although the input was odd.exe.
  const std::string signedExe = ReadFile(dir_ + "/odd/ZEMRO2.exe");
  EXPECT_EQ(signedExe.size() % 8, 0u);
  EXPECT_EQ(signedExe.substr(0, image.size() + 5), image + std::string(5, '\0'));
  sim::SimFiles files;
  files.files["version"] = signedExe;
  EXPECT_EQ(update::VerifyUpdateFile(files, "version", 1, {key_}), SignatureCheck::Ok);
}

// Both signatures on one file, with a throwaway certificate: Authenticode
// as osslsigncode checks it, the update signature as the program does.
TEST_F(PublishTool, AuthenticodeAndTheUpdateSignatureBothHold) {
  if (RunCommand("command -v osslsigncode >/dev/null") != 0) GTEST_SKIP() << "osslsigncode is not installed";
  const std::string password = "s3cret pass phrase";
  const std::string certs = dir_ + "/certs";
  std::filesystem::create_directories(certs);
  // The newline is not part of the password: printf %s below writes none when the certificate is
  // packed. The signing run succeeds only if the tool leaves it out.
  WriteFile(certs + "/password", password + "\n");
  // The certificate is self-signed, so it can serve as its own CA file when osslsigncode verifies.
  // The steps are joined with &&, so a failure in one of them gives a nonzero status.
  ASSERT_EQ(RunCommand("cd '" + certs +
                       "' && openssl req -x509 -newkey rsa:2048 -keyout key.pem -out cert.pem -days 2 -nodes "
                       "-subj '/CN=ZEMRO2 test' >/dev/null 2>&1 && printf %s '" + password +
                       "' >p && openssl pkcs12 -export -inkey key.pem -in cert.pem -out cert.pfx -passout file:p "
                       "&& rm p key.pem"),
            0);
  const std::string image = Image(20000);
  WriteFile(dir_ + "/ac.exe", image);
  WriteFile(dir_ + "/notes.txt", "Notes\n");
  // Starts with a space because it is appended to finished argument lists.
  const std::string pfx = " --pfx '" + certs + "/cert.pfx'";
  const std::string out = dir_ + "/ac";
  ASSERT_EQ(RunTool(Args(keys_ + "/private.pem", dir_ + "/ac.exe", "2", dir_ + "/notes.txt", out) + pfx +
                    " --pfx-password-file '" + certs + "/password'"),
            0)
      << lastLog_;
  EXPECT_EQ(lastLog_.find(password), std::string::npos) << "the password never shows";

  const std::string both = ReadFile(out + "/ZEMRO2.exe");
  EXPECT_GT(both.size(), image.size() + 88) << "a certificate table follows the trailer";
  EXPECT_EQ(RunCommand("osslsigncode verify -in '" + out + "/ZEMRO2.exe' -CAfile '" + certs +
                       "/cert.pem' >/dev/null 2>&1"),
            0);
  sim::SimFiles files;
  files.files["version"] = both;
  EXPECT_EQ(update::VerifyUpdateFile(files, "version", 1, {key_}), SignatureCheck::Ok);
  // Holds only if the CRC is taken after the Authenticode step; the seal checked below likewise
  // has to name the final size and SHA-256.
  EXPECT_NE(ReadFile(out + "/version").find(update::CrcText(update::Crc32(both.data(), both.size()))),
            std::string::npos)
      << "the CRC line is that of the file with both signatures";
  ExpectSealOf(ReadFile(out + "/version"), both);

  // Any other file, in place, with the password from the environment; a
  // wrong one is refused and leaves the file alone.
  WriteFile(dir_ + "/tool.exe", image);
  // Counts on ZEMRO2_PFX_PASSWORD being unset where the tests run, since the shell hands its
  // environment on to the tool.
  EXPECT_EQ(RunTool("--authenticode '" + dir_ + "/tool.exe'" + pfx), 1) << "no password given";
  // /dev/null reads as an empty password, which is not the one the certificate was packed with.
  EXPECT_EQ(RunTool("--authenticode '" + dir_ + "/tool.exe'" + pfx + " --pfx-password-file /dev/null"), 1);
  EXPECT_EQ(ReadFile(dir_ + "/tool.exe"), image);
  // Goes past RunTool because the variable has to stand before the tool's name in the shell
  // command. lastLog_ keeps the text of the run before.
  EXPECT_EQ(RunCommand("ZEMRO2_PFX_PASSWORD='" + password + "' " + kTool + " --authenticode '" + dir_ +
                       "/tool.exe'" + pfx + " >/dev/null"),
            0);
  EXPECT_EQ(RunCommand("osslsigncode verify -in '" + dir_ + "/tool.exe' -CAfile '" + certs +
                       "/cert.pem' >/dev/null 2>&1"),
            0);
}

// Each row spoils one input and takes the others from the good set, so a refusal can be put down
// to that input. The lines before the table prepare the files it needs.
TEST_F(PublishTool, RefusesAndWritesNothing) {
  const std::string good = dir_ + "/good.exe";
  WriteFile(good, Image(1000));
  const std::string notes = dir_ + "/good-notes.txt";
  WriteFile(notes, "Notes\n");
  const std::string priv = keys_ + "/private.pem";

  WriteFile(dir_ + "/text.exe", "not a program");
  WriteFile(dir_ + "/authenticode.exe", testing_keys::WithCertificateTable(Image(1000), std::string(800, 'c')));
  WriteFile(dir_ + "/empty-notes.txt", "");
  WriteFile(dir_ + "/odd-notes.txt", "ok\n\xE2\x9C\x93 done\n");  // a check mark: not in code page 1251
  // The explicit length of 4 keeps the NUL and what follows; built from the bare literal, the
  // string would end after the "a".
  WriteFile(dir_ + "/nul-notes.txt", std::string("a\0b\n", 4));
  WriteFile(dir_ + "/long-notes.txt", std::string(64 * 1024, 'n') + "\n");
  // A working key in the usual PEM form, so the curve is the one reason to refuse it.
  auto p384 = testing_keys::Pkey(EVP_EC_gen("P-384"));
  ASSERT_TRUE(p384);
  testing_keys::WritePem(p384.get(), dir_ + "/p384.pem", true);
  {
    // The tool's own output serves as the file that is signed already. It carries version 3 and
    // its row asks for 4, so the version gives no reason to refuse.
    const std::string signedOut = dir_ + "/signed";
    ASSERT_EQ(RunTool(Args(priv, good, "3", notes, signedOut)), 0) << lastLog_;
    std::filesystem::rename(signedOut + "/ZEMRO2.exe", dir_ + "/signed.exe");
  }

  // 2147483648 is 2^31, one more than a signed 32-bit version can hold. "2x" would pass as 2 if
  // parsing stopped at the first character that is no digit.
  const struct {
    const char* name;
    std::string key, exe, version, notes;
  } cases[] = {
      {"not an executable", priv, dir_ + "/text.exe", "2", notes},
      {"signed already", priv, dir_ + "/signed.exe", "4", notes},
      {"Authenticode-signed already", priv, dir_ + "/authenticode.exe", "2", notes},
      {"missing executable", priv, dir_ + "/none.exe", "2", notes},
      {"version 0", priv, good, "0", notes},
      {"negative version", priv, good, "-1", notes},
      {"version with a word", priv, good, "2x", notes},
      {"version beyond 32 bits", priv, good, "2147483648", notes},
      {"empty notes", priv, good, "2", dir_ + "/empty-notes.txt"},
      {"notes outside code page 1251", priv, good, "2", dir_ + "/odd-notes.txt"},
      {"notes with a NUL", priv, good, "2", dir_ + "/nul-notes.txt"},
      {"notes past the document's bound", priv, good, "2", dir_ + "/long-notes.txt"},
      {"public key given", keys_ + "/public.pem", good, "2", notes},
      {"P-384 key", dir_ + "/p384.pem", good, "2", notes},
  };
  for (const auto& c : cases) {
    const std::string out = dir_ + "/refused";
    // Cleared for each row, so that a file left by an earlier one is not blamed on this one.
    std::filesystem::remove_all(out);
    EXPECT_NE(RunTool(Args(c.key, c.exe, c.version, c.notes, out)), 0) << c.name;
    EXPECT_FALSE(std::filesystem::exists(out + "/ZEMRO2.exe")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(out + "/version")) << c.name;
    // A crash would give a nonzero status too, so the log must also hold a message with the tool's
    // prefix.
    EXPECT_NE(lastLog_.find("publish: "), std::string::npos) << c.name << ": " << lastLog_;
  }
}

TEST_F(PublishTool, NamesAKeyAsTheProgramDoes) {
  for (const char* half : {"/public.pem", "/private.pem"}) {
    ASSERT_EQ(RunTool("--key-id '" + keys_ + half + "'"), 0) << lastLog_;
    // The whole log is compared, so the id and a newline must be the entire output. The private
    // file leads to the same id because the public point belongs to the pair.
    EXPECT_EQ(lastLog_, update::KeyId(key_) + "\n") << half;
  }
}

// Repeats --new-key on the directory that SetUpTestSuite filled. Other tests sign with these files
// and check against key_, so a replaced pair would break them as well.
TEST_F(PublishTool, NewKeyNeverReplacesAKey) {
  const std::string before = ReadFile(keys_ + "/private.pem");
  EXPECT_NE(RunTool("--new-key '" + keys_ + "'"), 0);
  EXPECT_EQ(ReadFile(keys_ + "/private.pem"), before);
  const auto perms = std::filesystem::status(keys_ + "/private.pem").permissions();
  // Mode 0600 passes and 0640 does not: no bit for the group or for others may be set.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none)
      << "the private key is readable by others";
}

}  // namespace
