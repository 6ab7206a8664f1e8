// SPDX-License-Identifier: GPL-3.0-or-later
// Manifest signatures checked both ways against OpenSSH's own tool: what the program signs,
// ssh-keygen -Y verify accepts; what ssh-keygen -Y sign made, the program accepts.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ProgramRun.h"
#include "SceneFixtures.h"
#include "TempDir.h"
#include "base/Errors.h"
#include "evidence/SshSignature.h"

namespace camvex::evidence {
namespace {

using test_support::TempDir;

// Wraps a path in single quotes so that spaces in the temporary folder's path reach the shell as
// part of one argument.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs the command through the shell and returns its exit code; it returns -1 when the child did
// not exit normally, for example when a signal ended it, so a comparison with 0 never mistakes a
// raw wait status for success.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The parameter is the key type handed to ssh-keygen -t, so every test of this fixture runs once
// for each key type listed in the instantiation below.
class SignatureTest : public ::testing::TestWithParam<const char*> {
protected:
    // Each test gets a fresh key with an empty passphrase, an allowed-signers file and a one-line
    // manifest to sign; stdin from /dev/null keeps ssh-keygen from waiting on a prompt.
    void SetUp() override {
        key_ = dir_ / "key";
        ASSERT_EQ(Shell("ssh-keygen -q -t " + std::string(GetParam()) + " -N '' -C recorder -f " +
                        Quoted(key_) + " </dev/null"),
                  0);
        const std::string publicKey = test_support::ReadText(dir_ / "key.pub");
        // An allowed-signers line is a principal followed by the public key line exactly as
        // ssh-keygen wrote it; ssh-keygen -Y verify and CheckSignature both read this same file.
        std::ofstream(dir_ / "allowed_signers") << "police@example.org " << publicKey;
        message_ = dir_ / "day.avi.manifest.json";
        std::ofstream(message_) << "{\"format\": \"camvex-avi-manifest/1\"}\n";
    }

    // The fingerprint as ssh-keygen prints it.
    std::string Fingerprint() const {
        const std::filesystem::path listed = dir_ / "fingerprint";
        EXPECT_EQ(Shell("ssh-keygen -l -f " + Quoted(dir_ / "key.pub") + " > " + Quoted(listed)), 0);
        const std::string text = test_support::ReadText(listed);
        // ssh-keygen -l prints the bit count, the fingerprint, the comment and the type; the text
        // from "SHA256:" up to the next space is the fingerprint. Without that prefix the whole
        // output is returned, so the later comparison fails and shows what was printed.
        const std::size_t start = text.find("SHA256:");
        return start == std::string::npos ? text : text.substr(start, text.find(' ', start) - start);
    }

    // Exit code 0 only when ssh-keygen accepts the signature for this principal under the
    // namespace camvex-manifest; its output is discarded.
    int SshKeygenVerify(const std::filesystem::path& signature) const {
        return Shell("ssh-keygen -Y verify -f " + Quoted(dir_ / "allowed_signers") +
                     " -I police@example.org -n camvex-manifest -s " + Quoted(signature) + " < " +
                     Quoted(message_) + " >/dev/null 2>&1");
    }

    TempDir dir_;
    std::filesystem::path key_;
    std::filesystem::path message_;
};

TEST_P(SignatureTest, SshKeygenAcceptsOurSignatureAndWeAcceptItsOwn) {
    const ManifestSigner signer(key_);
    const std::string signature = signer.SignFile(message_);
    const std::filesystem::path ours = dir_ / "ours.sig";
    std::ofstream(ours) << signature;
    // On failure the armoured signature text is printed to help diagnosis.
    EXPECT_EQ(SshKeygenVerify(ours), 0) << signature;
    const std::vector<std::uint8_t> message = test_support::ReadFile(message_);
    const SignatureCheck check = CheckSignature(signature, message, dir_ / "allowed_signers");
    EXPECT_EQ(check.signer, "police@example.org");
    // The fingerprint CheckSignature reports must match ssh-keygen's own listing of the key.
    EXPECT_EQ(check.fingerprint, Fingerprint());

    ASSERT_EQ(Shell("ssh-keygen -q -Y sign -f " + Quoted(key_) + " -n camvex-manifest " + Quoted(message_) +
                    " </dev/null >/dev/null 2>&1"),
              0);
    const std::string theirs = test_support::ReadText(message_.string() + ".sig");
    EXPECT_EQ(CheckSignature(theirs, message, dir_ / "allowed_signers").signer, "police@example.org");
}

TEST_P(SignatureTest, AChangedManifestOrAnotherNamespaceOrAStrangeKeyFails) {
    const ManifestSigner signer(key_);
    const std::string signature = signer.SignFile(message_);
    std::vector<std::uint8_t> changed = test_support::ReadFile(message_);
    // The unmodified bytes are copied before the flip so the later checks still use the signed
    // content.
    const std::vector<std::uint8_t> message = changed;
    // Flipping the lowest bit of byte 3 turns the 'o' of "format" into 'n'; a one-byte change must
    // make verification throw.
    changed[3] ^= 1;
    EXPECT_THROW((void)CheckSignature(signature, changed, dir_ / "allowed_signers"), Exception);

    // This signs the same file with the right key but under the namespace "file", and
    // CheckSignature must reject it; it overwrites the .sig file but leaves the message untouched.
    ASSERT_EQ(Shell("ssh-keygen -q -Y sign -f " + Quoted(key_) + " -n file " + Quoted(message_) +
                    " </dev/null >/dev/null 2>&1"),
              0);
    EXPECT_THROW((void)CheckSignature(test_support::ReadText(message_.string() + ".sig"), message,
                                      dir_ / "allowed_signers"),
                 Exception);

    // This signers file lists only some other key, so the fixture key's signature has no allowed
    // signer in it.
    std::ofstream(dir_ / "strangers")
        << "someone@example.org ssh-ed25519 "
           "AAAAC3NzaC1lZDI1NTE5AAAAIBh4p1ZNTn7u0zSSp7BWSvl2vQ2H1fBqqG6xhX5dtbmT\n";
    EXPECT_THROW((void)CheckSignature(signature, message, dir_ / "strangers"), Exception);
    // Both an empty text and armour framing around a body too short to hold a signature must
    // throw, not return a result.
    for (const std::string& broken : {std::string(), std::string("-----BEGIN SSH SIGNATURE-----\nU1NIU0lH\n"
                                                                 "-----END SSH SIGNATURE-----\n")})
        EXPECT_THROW((void)CheckSignature(broken, message, dir_ / "allowed_signers"), Exception);
}

// Each TEST_P above runs twice, once with an ed25519 key and once with an rsa key.
INSTANTIATE_TEST_SUITE_P(KeyTypes, SignatureTest, ::testing::Values("ed25519", "rsa"));

// A key with a passphrase never prompts: it signs through ssh-agent, or fails saying so.
TEST(SignatureAgentTest, APassphraseKeySignsThroughTheAgentOrFailsClearly) {
    TempDir dir;
    const std::filesystem::path key = dir / "locked";
    // The key is encrypted with a passphrase, so signing with it needs either the passphrase or an
    // agent that holds the key.
    ASSERT_EQ(Shell("ssh-keygen -q -t ed25519 -N secret -C locked -f " + Quoted(key) + " </dev/null"), 0);
    const char* previous = std::getenv("SSH_AUTH_SOCK");
    // The old value is copied into a string because the pointer getenv returns may not stay valid
    // once the variable is unset or set again.
    const std::string saved = previous == nullptr ? "" : previous;
    ::unsetenv("SSH_AUTH_SOCK");
    // With no agent socket, building the signer must throw an error that mentions ssh-agent;
    // reaching ADD_FAILURE means it built a signer without one.
    try {
        const ManifestSigner signer(key);
        ADD_FAILURE() << "a locked key signed without the agent";
    } catch (const Exception& error) {
        EXPECT_NE(std::string(error.what()).find("ssh-agent"), std::string::npos) << error.what();
    }

    const std::filesystem::path socket = dir / "agent.sock";
    // The child replaces itself with ssh-agent running in the foreground (-D) on a socket in the
    // temporary folder; _exit(127) ends the child without running the parent's exit handlers if
    // exec fails.
    const pid_t agent = ::fork();
    ASSERT_GE(agent, 0);
    if (agent == 0) {
        ::execl("/usr/bin/ssh-agent", "ssh-agent", "-D", "-a", socket.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Polls up to 100 times with 20 ms between tries, so it waits about 2 s at most for the agent
    // to create its socket.
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) ::usleep(20000);
    ::setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
    std::ofstream(dir / "askpass") << "#!/bin/sh\necho secret\n";
    // owner_all gives the script execute permission, which SSH_ASKPASS needs.
    std::filesystem::permissions(dir / "askpass", std::filesystem::perms::owner_all);
    // SSH_ASKPASS_REQUIRE=force makes ssh-add take the passphrase from the script even without a
    // terminal, so the locked key is loaded into the agent.
    EXPECT_EQ(Shell("SSH_ASKPASS=" + Quoted(dir / "askpass") + " SSH_ASKPASS_REQUIRE=force ssh-add -q " +
                    Quoted(key) + " </dev/null >/dev/null 2>&1"),
              0);
    const std::filesystem::path message = dir / "m.json";
    std::ofstream(message) << "{}\n";
    // With the key in the agent the same constructor must succeed, and ssh-keygen must accept the
    // signature against its own allowed file.
    try {
        const ManifestSigner signer(key);
        std::ofstream(dir / "m.json.sig") << signer.SignFile(message);
        std::ofstream(dir / "allowed") << "locked@example.org " << test_support::ReadText(dir / "locked.pub");
        EXPECT_EQ(Shell("ssh-keygen -Y verify -f " + Quoted(dir / "allowed") +
                        " -I locked@example.org -n camvex-manifest -s " + Quoted(dir / "m.json.sig") + " < " +
                        Quoted(message) + " >/dev/null 2>&1"),
                  0);
    } catch (const Exception& error) {
        // The exception is recorded, not rethrown, so the agent is still stopped and the
        // environment variable restored below.
        ADD_FAILURE() << error.what();
    }
    ::kill(agent, SIGTERM);
    ::waitpid(agent, nullptr, 0);
    // Restores SSH_AUTH_SOCK to its state before the test: unset if it was unset, otherwise the
    // saved value.
    if (previous == nullptr) {
        ::unsetenv("SSH_AUTH_SOCK");
    } else {
        ::setenv("SSH_AUTH_SOCK", saved.c_str(), 1);
    }
}

}  // namespace
}  // namespace camvex::evidence
