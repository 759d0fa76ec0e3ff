#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace db { class Database; }

// The demonstration company that `yol sample` writes: branches, lines, trips, buses,
// employees and a week of seat sales around the given day.
namespace sample {

struct Branch
{
    QString name;
    QString subBranches;
    QString operatorName;
    QString password; // shown to whoever runs the demonstration; stored only as a hash
};

const QList<Branch> &branches();

// Fills the (empty) six tables in one transaction. Line and trip numbers come from a fixed
// seed, so every run gives the same company; seat dates follow `today`.
// passwordHashes holds one hash per branch, in branches() order: hashing is slow, so the
// caller does it before the write lock is taken.
void fill(db::Database &store, const QDate &today, const QStringList &passwordHashes);

} // namespace sample
