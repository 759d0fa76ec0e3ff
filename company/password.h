#pragma once

#include <QString>

// Branch passwords are kept as Argon2id hash strings in sube.Sifre, never in clear.
namespace passwords {

// An encoded hash of a typed password (at most tables::kPasswordSize characters; a longer
// one throws db::Error). Two hashes of the same password differ by their salt.
QString hash(const QString &password);

// Whether the password matches a hash made by hash(); false for an empty or damaged hash.
bool verify(const QString &stored, const QString &password);

// Whether a stored value is a hash rather than something else (a clear-text password).
bool isHash(const QString &stored);

} // namespace passwords
