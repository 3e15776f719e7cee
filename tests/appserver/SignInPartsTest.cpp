// The pieces of sign-in without a server: tokens, their renewal, the key
// file, password hashes and the throttle, each with a clock the test sets.
#include "appserver/auth/PasswordHash.h"
#include "appserver/auth/SignIn.h"
#include "appserver/auth/SignInThrottle.h"
#include "appserver/auth/TokenKey.h"
#include "appserver/auth/TokenSigner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TokenKey keyOf(unsigned char fill) {
    TokenKey::Bytes bytes;
    bytes.fill(fill);
    return TokenKey::fromBytes(bytes);
}

TEST(TokenSignerTest, ATokenSpeaksForItsUserUntilItExpires) {
    qint64 now = 1'800'000'000;
    const TokenSigner signer(keyOf(1), std::chrono::seconds(900), [&now] { return now; });
    const std::string token = signer.issue(QStringLiteral("maria"));

    TokenSigner::Checked checked = signer.check(token);
    ASSERT_TRUE(checked.identity);
    EXPECT_EQ(checked.identity->user, QStringLiteral("maria"));
    EXPECT_EQ(checked.identity->expiresAt, now + 900);
    EXPECT_EQ(checked.identity->signedInAt, now);
    EXPECT_FALSE(checked.identity->grants) << "database users have their grants read at every call";

    now += 899;
    EXPECT_TRUE(signer.check(token).identity);
    now += 1;
    EXPECT_EQ(signer.check(token).problem, TokenProblem::Expired);
}

TEST(TokenSignerTest, DirectoryGrantsTravelInTheToken) {
    const TokenSigner signer(keyOf(1), std::chrono::seconds(60));
    const AccessGrants grants{false, {QStringLiteral("SUL")}, {QStringLiteral("0001")}};
    const TokenSigner::Checked checked = signer.check(signer.issue(QStringLiteral("ana"), grants));
    ASSERT_TRUE(checked.identity);
    EXPECT_EQ(checked.identity->grants, grants);
}

TEST(TokenSignerTest, OnlyAnIntactTokenOfTheSameKeyPasses) {
    const TokenSigner signer(keyOf(1), std::chrono::seconds(60));
    const TokenSigner other(keyOf(2), std::chrono::seconds(60));
    const std::string token = signer.issue(QStringLiteral("maria"));
    const std::string body = token.substr(0, token.find('.'));
    const std::string tag = token.substr(token.find('.') + 1);
    // A payload naming someone else under maria's tag.
    const std::string joao = other.issue(QStringLiteral("joao"));
    const std::string forged = joao.substr(0, joao.find('.')) + '.' + tag;

    EXPECT_TRUE(other.check(other.issue(QStringLiteral("maria"))).identity) << "the same key on another server";
    const struct {
        std::string token;
        TokenProblem problem;
    } cases[] = {
        {other.issue(QStringLiteral("maria")), TokenProblem::ForeignKey},
        {forged, TokenProblem::ForeignKey},
        {body + "." + tag.substr(1), TokenProblem::Malformed},
        {body, TokenProblem::Malformed},
        {"", TokenProblem::Malformed},
        {body + ".!!!", TokenProblem::Malformed},
        {std::string(9000, 'a') + "." + tag, TokenProblem::Malformed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signer.check(c.token).problem, c.problem) << c.token.substr(0, 80);
}

// The directory's groups are read only at sign-in, so renewing must not keep
// them alive for ever: a directory user's tokens end with their session.
TEST(SignInSessionTest, ADirectoryUsersRenewalsStopAtTheEndOfTheirSession) {
    QTemporaryDir dir;
    SignInSettings settings;
    settings.tokenKeyFile = dir.filePath(QStringLiteral("token.key"));
    settings.tokenLifetime = std::chrono::seconds(900);
    settings.directorySession = std::chrono::seconds(3600);
    TokenKey::create(settings.tokenKeyFile);
    const qint64 signedInAt = 1'800'000'000;
    qint64 now = signedInAt;
    const auto clock = [&now] { return now; };
    const SignIn signIn(settings, clock);
    const TokenSigner checker(TokenKey::load(settings.tokenKeyFile), settings.tokenLifetime, clock);
    const AccessGrants branch{false, {}, {QStringLiteral("0001")}};

    const struct {
        qint64 elapsed;
        std::optional<AccessGrants> grants;  // directory users carry theirs
        qint64 expiresIn;
    } cases[] = {
        {0, branch, 900},       {2000, branch, 900},       {3000, branch, 600},        {3599, branch, 1},
        {0, std::nullopt, 900}, {3599, std::nullopt, 900}, {86400, std::nullopt, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsed << (c.grants ? " directory" : " database"));
        now = signedInAt + c.elapsed;
        Caller caller = Caller::anonymous("127.0.0.1:4000", "127.0.0.1");
        caller.user = QStringLiteral("ana");
        caller.token = TokenIdentity{caller.user, now + 1, signedInAt, c.grants};
        const boost::json::value renewed = signIn.renew(caller);
        EXPECT_EQ(renewed.at("expiresIn"), c.expiresIn);
        const TokenSigner::Checked checked = checker.check(std::string(renewed.at("token").as_string()));
        ASSERT_TRUE(checked.identity);
        EXPECT_EQ(checked.identity->expiresAt, now + c.expiresIn);
        EXPECT_EQ(checked.identity->signedInAt, signedInAt) << "a renewal is no new sign-in";
        EXPECT_EQ(checked.identity->grants, c.grants);
    }
}

TEST(TokenKeyTest, TheKeyFileIsTheOwnersAloneAndNeverOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("token.key"));
    TokenKey::create(path);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const TokenKey key = TokenKey::load(path);
    EXPECT_THROW(TokenKey::create(path), TokenKeyError) << "an existing key is kept";
    EXPECT_EQ(TokenKey::load(path).bytes(), key.bytes());

    TokenKey::create(dir.filePath(QStringLiteral("other.key")));
    EXPECT_NE(TokenKey::load(dir.filePath(QStringLiteral("other.key"))).bytes(), key.bytes());

    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_THROW(TokenKey::load(path), TokenKeyError) << "a key others can read is refused";

    QFile short_(dir.filePath(QStringLiteral("short.key")));
    ASSERT_TRUE(short_.open(QIODevice::WriteOnly));
    short_.write("c2hvcnQ=\n");
    short_.close();
    short_.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_THROW(TokenKey::load(short_.fileName()), TokenKeyError);
    EXPECT_THROW(TokenKey::load(dir.filePath(QStringLiteral("missing.key"))), TokenKeyError);
}

TEST(PasswordHashTest, Argon2idHashesCheckTheirPasswordOnly) {
    const std::string stored = passwordhash::hash(QStringLiteral("senha com ç e espaço"));
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
    EXPECT_TRUE(passwordhash::verify(stored, QStringLiteral("senha com ç e espaço")));
    EXPECT_FALSE(passwordhash::verify(stored, QStringLiteral("senha com c e espaço")));
    EXPECT_FALSE(passwordhash::verify("not a hash", QStringLiteral("x")));
    EXPECT_NE(passwordhash::hash(QStringLiteral("igual")), passwordhash::hash(QStringLiteral("igual")))
        << "every hash has its own salt";
}

class SignInThrottleTest : public ::testing::Test {
protected:
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    SignInThrottle throttle{{3, 5, std::chrono::seconds(60), 100}, [this] { return now; }};
};

TEST_F(SignInThrottleTest, ANameWaitsUntilItsOldestFailureLeavesTheWindow) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(throttle.retryAfter(QStringLiteral("maria"), "10.0.0.1"), 0);
        throttle.failed(QStringLiteral("maria"), "10.0.0.1");
        now += std::chrono::seconds(10);
    }
    EXPECT_EQ(throttle.retryAfter(QStringLiteral("maria"), "10.0.0.2"), 30) << "from any source";
    EXPECT_EQ(throttle.retryAfter(QStringLiteral(" MARIA "), "10.0.0.2"), 30) << "in any case";
    EXPECT_EQ(throttle.retryAfter(QStringLiteral("joao"), "10.0.0.1"), 0) << "other names go on";
    now += std::chrono::seconds(30);
    EXPECT_EQ(throttle.retryAfter(QStringLiteral("maria"), "10.0.0.1"), 0);
}

TEST_F(SignInThrottleTest, ASourceTryingManyNamesWaitsToo) {
    for (int i = 0; i < 5; ++i)
        throttle.failed(QStringLiteral("nome%1").arg(i), "10.0.0.9");
    EXPECT_GT(throttle.retryAfter(QStringLiteral("outro"), "10.0.0.9"), 0);
    EXPECT_EQ(throttle.retryAfter(QStringLiteral("outro"), "10.0.0.8"), 0);
}

TEST_F(SignInThrottleTest, AGoodPasswordClearsItsNamesFailures) {
    throttle.failed(QStringLiteral("maria"), "10.0.0.1");
    throttle.failed(QStringLiteral("maria"), "10.0.0.1");
    throttle.succeeded(QStringLiteral("maria"));
    throttle.failed(QStringLiteral("maria"), "10.0.0.1");
    EXPECT_EQ(throttle.retryAfter(QStringLiteral("maria"), "10.0.0.1"), 0);
}

TEST_F(SignInThrottleTest, MemoryStaysBoundedUnderManyNames) {
    for (int i = 0; i < 1000; ++i)
        throttle.failed(QStringLiteral("n%1").arg(i), std::to_string(i));
    // Still answering, and the newest names are the ones remembered.
    throttle.failed(QStringLiteral("n999"), "x");
    throttle.failed(QStringLiteral("n999"), "x");
    EXPECT_GT(throttle.retryAfter(QStringLiteral("n999"), "y"), 0);
}

}  // namespace
