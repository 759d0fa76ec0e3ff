/*
 * Rewrites a SQL text with :name parameters into one with ? marks, runs it through the database
 * and holds the whole result in memory as one flat list of values, row after row. setSQL comes
 * first: it fills the parameter list and the positional text that run() binds together, one value
 * for each mark. openCursor then learns the result's fields and column places, and readResult
 * fills the list by them; storeRefresh runs the same text again and relies on what openCursor
 * learned. updateTable works on its own, from a small tokenizer, and touches neither the store nor
 * the result.
 */
#include "query.h"

#include "database.h"
#include "error.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>

#include <algorithm>
#include <numeric>

namespace db {

namespace {

// The text of a Quoted or Text token comes without its quotes and with doubled quotes made single,
// so only the kind tells the name "from" from the keyword.
struct Token
{
    enum Kind { Word, Quoted, Symbol, Text };
    Kind kind;
    QString text;
};

// Just enough of SQL to find the FROM clause: words, quoted names, strings, symbols.
QList<Token> tokenize(const QString &sql)
{
    QList<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // Stops at the line break, which the next round skips as space.
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype end = i + 1;
            QString text;
            while (end < n) {
                if (sql.at(end) == c) {
                    // Without this look ahead 'it''s' would end after "it"; here it becomes the
                    // one text it's.
                    if (end + 1 < n && sql.at(end + 1) == c) { // doubled quote inside
                        text += c;
                        end += 2;
                        continue;
                    }
                    break;
                }
                text += sql.at(end++);
            }
            tokens.append({c == QLatin1Char('"') ? Token::Quoted : Token::Text, text});
            // On a quote that is never closed, end has reached n, so i passes it and the loop ends
            // with the rest of the text as the last token.
            i = end + 1;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            qsizetype end = i;
            // The dot belongs to the word, so durum.DB stays one token and counts as one name in
            // updateTable.
            while (end < n
                   && (sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_')
                       || sql.at(end) == QLatin1Char('.')))
                ++end;
            tokens.append({Token::Word, sql.mid(i, end - i)});
            i = end;
        } else {
            tokens.append({Token::Symbol, QString(c)});
            ++i;
        }
    }
    return tokens;
}

// A quoted name never matches, whatever it spells, so a column called "order" does not end a
// clause.
bool isWord(const Token &t, const char *word)
{
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The clause also ends at a closing bracket. For a subquery in FROM the clause still begins with
// its opening bracket, which is no name, so updateTable refuses it.
bool endsFromClause(const Token &t)
{
    if (t.kind == Token::Symbol)
        return t.text == QLatin1String(";") || t.text == QLatin1String(")");
    for (const char *word : {"where", "group", "order", "having", "union", "intersect", "except",
                             "limit", "offset", "window", "for"})
        if (isWord(t, word))
            return true;
    return false;
}

bool isName(const Token &t) { return t.kind == Token::Word || t.kind == Token::Quoted; }

} // namespace

Query::Query(QObject *parent) : Dataset(parent) {}

// An open result belongs to the old text and is closed first. A name used twice gives two
// parameters, since each ? needs a value of its own: "a = :x or b = :x" becomes "a = ? or b = ?"
// with two entries named x.
void Query::setSQL(const QStringList &lines)
{
    if (Active())
        Close();
    m_sql = lines;
    // Parameters are the :name marks outside quoted text, in the order they appear.
    QList<Param> params;
    QString positional;
    const QString text = sqlText();
    // Anchored, because it is matched against the text right after a colon; a digit cannot begin a
    // name, so 12:30 holds no parameter.
    static const QRegularExpression name(QStringLiteral(R"(^[A-Za-z_]\w*)"));
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A doubled quote needs no case of its own here: the first one ends the quoted part and
        // the second begins it again at once.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // In a cast such as x::text the first colon has no name after it and the second
            // follows a colon, so both are copied as they stand.
            quote = c;
        } else if (c == QLatin1Char(':') && (i == 0 || text.at(i - 1) != QLatin1Char(':'))) {
            const auto m = name.match(QStringView(text).mid(i + 1));
            if (m.hasMatch()) {
                Param p;
                p.name = m.captured();
                for (const Param &old : std::as_const(m_params))
                    if (old.name.compare(p.name, Qt::CaseInsensitive) == 0)
                        p = old; // keep the type and stored value of a parameter of that name
                params.append(p);
                positional += QLatin1Char('?');
                // Lands on the last letter of the name, and the loop's own step moves past it: for
                // :id at 5, i becomes 7 and then 8.
                i += int(m.capturedLength());
                continue;
            }
        }
        positional += c;
    }
    m_params = params;
    m_positional = positional;
}

QString Query::updateTable() const
{
    const QList<Token> tokens = tokenize(sqlText());
    // Only a FROM outside all brackets counts: in "select (select max(n) from a) from b" the first
    // one stands at depth 1 and is passed over.
    int depth = 0;
    qsizetype from = -1;
    for (qsizetype i = 0; i < tokens.size() && from < 0; ++i) {
        const Token &t = tokens.at(i);
        if (t.kind == Token::Symbol && t.text == QLatin1String("("))
            ++depth;
        else if (t.kind == Token::Symbol && t.text == QLatin1String(")"))
            --depth;
        else if (depth == 0 && isWord(t, "from"))
            from = i;
    }
    if (from < 0)
        return {};
    QList<Token> clause;
    // "from durum d where n = 1" leaves the two tokens durum and d. A list such as "a, b" also
    // gives three tokens, but its middle one is a comma and not AS, so it is refused below.
    for (qsizetype i = from + 1; i < tokens.size() && !endsFromClause(tokens.at(i)); ++i)
        clause.append(tokens.at(i));
    // Only "table", "table alias" and "table AS alias" name a single table.
    const bool single = (clause.size() == 1 && isName(clause.at(0)))
                        || (clause.size() == 2 && isName(clause.at(0)) && isName(clause.at(1))
                            && !isWord(clause.at(1), "as"))
                        || (clause.size() == 3 && isName(clause.at(0)) && isWord(clause.at(1), "as")
                            && isName(clause.at(2)));
    if (!single || isWord(clause.at(clause.size() - 1), "join"))
        return {};
    return clause.at(0).text;
}

// Sets each parameter of that name, as a name can stand in the text more than once. A name the
// text does not have is ignored, where ParamByName throws.
void Query::setParamType(const QString &name, FieldType type)
{
    for (Param &p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.type = type;
            p.typed = true;
        }
}

// The reference points into the parameter list, so it must not be kept across setSQL, which
// replaces that list.
Param &Query::ParamByName(const QString &name)
{
    for (Param &p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    throw Error(QStringLiteral("Parameter '%1' not found").arg(name));
}

// Only checks that a text was set; the statement itself reaches the database in run().
void Query::Prepare()
{
    if (m_sql.isEmpty())
        throw Error(QStringLiteral("No SQL statement available"));
}

QSqlQuery Query::run()
{
    Prepare();
    Database &db = database();
    QVariantList binds;
    // The values follow the order of the list, which is the order of the ? marks. A typed value is
    // first coerced to its field type and then put in the store's form; an untyped one goes as
    // given, or as a null string when it has no value.
    for (const Param &p : std::as_const(m_params)) {
        if (p.typed) {
            FieldDef def;
            def.name = p.name;
            def.type = p.type;
            binds << db.dialect().toStore(coerce(def, p.value), p.type);
        } else {
            binds << (p.value.isValid() ? p.value : QVariant(QMetaType::fromType<QString>()));
        }
    }
    return db.exec(m_statement, m_positional, binds);
}

QList<FieldDef> Query::openCursor()
{
    QSqlQuery q = run();
    // Covers the exits before readResult as well, such as the error for a statement without a
    // result.
    const auto finish = qScopeGuard([&q] { q.finish(); }); // kept for the next run
    if (!q.isSelect())
        throw Error(QStringLiteral("The statement returns no result set"));
    const Dialect &d = database().dialect();
    // Must come before readResult, which takes the types, the width of a row and the column places
    // from here.
    m_resultDefs = d.resultFields(q, &m_resultColumns);
    // Without an order of its own a result comes in stored order, as a table is read.
    static const QRegularExpression orderBy(QStringLiteral(R"(\border\s+by\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    m_orderColumns = sqlText().contains(orderBy) ? QList<int>() : d.rowIdColumns(q);
    readResult(q);
    return m_resultDefs;
}

void Query::readResult(QSqlQuery &q)
{
    closeCursor();
    QList<FieldType> types;
    types.reserve(m_resultDefs.size());
    for (const FieldDef &def : std::as_const(m_resultDefs))
        types.append(def.type);
    std::vector<qint64> keys;
    // Finishes the statement, kept for the next run, also when reading fails.
    const qsizetype count =
        database().dialect().readResult(q, types, m_resultColumns, m_orderColumns, m_values, keys);
    // Set only after the read has succeeded: closeCursor made it 0, so a failed read leaves a
    // result of no rows.
    m_count = count;
    if (keys.empty())
        return;
    // Each row has k keys in a run, row a's from a * k up to (a + 1) * k. With k = 2 and the rows
    // (2,1), (1,5), (1,3), the order becomes 2, 1, 0. Only row numbers are sorted, and the values
    // are moved once afterwards.
    const size_t k = size_t(m_orderColumns.size());
    const qsizetype width = m_resultDefs.size();
    std::vector<size_t> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::lexicographical_compare(keys.begin() + a * k, keys.begin() + (a + 1) * k,
                                            keys.begin() + b * k, keys.begin() + (b + 1) * k);
    });
    QVariantList sorted;
    sorted.reserve(m_values.size());
    // The order names each row exactly once, so no value is moved from twice. With a width of 3,
    // row 2 starts at value 6.
    for (size_t i : order)
        for (qsizetype f = 0; f < width; ++f)
            sorted.append(std::move(m_values[qsizetype(i) * width + f]));
    m_values = std::move(sorted);
}

// The field definitions and column places stay, because readResult calls this first and then reads
// by them.
void Query::closeCursor()
{
    m_values.clear();
    m_count = 0;
}

int Query::ExecSQL()
{
    if (Active())
        Close();
    QSqlQuery q = run();
    // Taken before finish, since an inactive QSqlQuery answers -1.
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

// Walks the rows from the first, so the earliest match wins. A null value finds only a null field,
// and index is left alone when nothing matches.
bool Query::storeLocate(int fieldIndex, const QVariant &value, int *index)
{
    for (qsizetype i = 0; i < m_count; ++i) {
        const QVariant &v = m_values.at(i * m_resultDefs.size() + fieldIndex);
        if (v.isNull() ? value.isNull() : (!value.isNull() && v == value)) {
            *index = int(i);
            return true;
        }
    }
    return false;
}

// Keeps the place by number, not by record: at row 9 with 4 rows left it gives 3, and -1 when the
// result is now empty.
int Query::storeRefresh(int current)
{
    QSqlQuery q = run();
    readResult(q);
    if (m_count == 0)
        return -1;
    return std::clamp(current, 0, int(m_count) - 1);
}

int Query::storeInsert(const QVariantList &) { throw Error(QStringLiteral("Cannot modify a read-only dataset")); }
void Query::storeUpdate(int, const QVariantList &) { throw Error(QStringLiteral("Cannot modify a read-only dataset")); }
void Query::storeDelete(int) { throw Error(QStringLiteral("Cannot modify a read-only dataset")); }

} // namespace db
