/*
 * Hashes passwords with libsodium's Argon2id and checks them against stored hashes. hash()
 * produces the text to store; verify() and isHash() first pass stored text through storedBytes(),
 * which rejects what cannot be handed to the library as a C string. Each of the three initialises
 * libsodium before using it.
 */
#include "password.h"

#include "tables.h"

#include "platform/db/error.h"

#include <sodium.h>

namespace passwords {

namespace {

// The static is set once, even with several threads calling. sodium_init() returns 1 when already
// initialised, hence the >= 0; a failure is remembered, and later calls throw too.
void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw db::Error(QStringLiteral("The password library could not be initialised"));
}

// The hash as libsodium reads it, or empty when it cannot be one of ours.
QByteArray storedBytes(const QString &stored)
{
    // toLatin1() replaces characters it cannot represent, which the comparison back to the
    // original detects. An embedded zero would end the C string early, and STRBYTES includes the
    // terminating zero, so the text has to be shorter.
    const QByteArray bytes = stored.toLatin1();
    if (bytes.isEmpty() || bytes.size() >= int(crypto_pwhash_STRBYTES)
        || bytes.contains('\0') || QString::fromLatin1(bytes) != stored)
        return {};
    return bytes;
}

} // namespace

QString hash(const QString &password)
{
    if (password.size() > tables::kPasswordSize)
        throw db::Error(QStringLiteral("A password has at most %1 characters")
                            .arg(tables::kPasswordSize));
    ensureSodium();
    const QByteArray clear = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The result contains a random salt and the cost settings, so hashing one password twice gives
    // different texts; compare with verify(), not by equality.
    if (crypto_pwhash_str_alg(out, clear.constData(), quint64(clear.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw db::Error(QStringLiteral("Not enough memory to hash the password"));
    return QString::fromLatin1(out);
}

// Text that is not a hash gives false, just as a wrong password does; isHash() tells the two
// apart.
bool verify(const QString &stored, const QString &password)
{
    const QByteArray bytes = storedBytes(stored);
    if (bytes.isEmpty())
        return false;
    ensureSodium();
    const QByteArray clear = password.toUtf8();
    return crypto_pwhash_str_verify(bytes.constData(), clear.constData(), quint64(clear.size()))
           == 0;
}

// Accepts a result of 1 as well as 0: a hash made with other cost settings is still a hash. Both
// Argon2 variants are tried because each function parses just its own.
bool isHash(const QString &stored)
{
    const QByteArray bytes = storedBytes(stored);
    if (bytes.isEmpty())
        return false;
    ensureSodium();
    // needs_rehash parses the whole encoding: -1 means it is not a hash at all.
    return crypto_pwhash_argon2id_str_needs_rehash(bytes.constData(),
                                                   crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                   crypto_pwhash_MEMLIMIT_INTERACTIVE)
               >= 0
           || crypto_pwhash_argon2i_str_needs_rehash(bytes.constData(),
                                                     crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                     crypto_pwhash_MEMLIMIT_INTERACTIVE)
                  >= 0;
}

} // namespace passwords
