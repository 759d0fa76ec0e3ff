// The rules of a passenger's input and of booking codes: each refusal a Turkish text for the
// clerk and the field at fault.

#include "tickets.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace tickets {

namespace {

// No 0/O, 1/I/L, 2/Z, 5/S, 8/B: a code read out on the phone is typed back right.
const QString kPnrAlphabet = QStringLiteral("ACDEFGHJKMNPQRTUVWXY34679");
// With the 25 characters of the alphabet this allows 25^8 codes, about 152 billion. isPnrShaped()
// tests against the same length, so changing it would make codes already issued fail that test.
constexpr int kPnrLength = 8;

// Compares against '0' to '9' because QChar::isDigit() also accepts digits of other scripts, which
// the subtraction in isTurkishId() would turn into wrong values. Empty text is not a number.
bool isAsciiDigits(const QString &s)
{
    return !s.isEmpty()
           && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Has to throw, as must missing(): the checks below carry on after the call as though the value
// were good.
[[noreturn]] void invalid(const char *field, const QString &text)
{
    throw Refusal(QStringLiteral("invalid"), text, QLatin1String(field));
}

[[noreturn]] void missing(const char *field, const QString &text)
{
    throw Refusal(QStringLiteral("missing"), text, QLatin1String(field));
}

} // namespace

// Checks the form and both check digits, not whether the number was issued. For 12345678950 the
// odd places add up to 25 and the even ones to 20; 25 * 7 - 20 = 155 gives the tenth digit 5, and
// the first ten digits add up to 50, giving the last digit 0.
bool isTurkishId(const QString &number)
{
    if (number.size() != 11 || !isAsciiDigits(number) || number.at(0) == u'0')
        return false;
    int d[11];
    for (int i = 0; i < 11; ++i)
        d[i] = number.at(i).unicode() - '0';
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int even = d[1] + d[3] + d[5] + d[7];
    // The difference can be negative, and C++ then gives a negative remainder: 7 - 36 = -29 leaves
    // -9, which the added 10 turns into 1.
    if (((odd * 7 - even) % 10 + 10) % 10 != d[9])
        return false;
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += d[i];
    return sum % 10 == d[10];
}

// Returns the name with outer blanks removed and inner runs of white space reduced to one space;
// callers should keep this form, not the input.
QString checkName(const QString &name)
{
    const QString simple = name.simplified();
    // Counts code points instead of UTF-16 units, so a letter stored as a surrogate pair counts
    // once and is recognised as a letter.
    const QList<uint> points = simple.toUcs4();
    int letters = 0;
    bool ok = points.size() >= 2 && points.size() <= 60;
    for (uint c : points) {
        // Combining marks are accepted and count towards the length but not as letters, so a name
        // made of marks and punctuation alone is refused.
        if (QChar::isLetter(c))
            ++letters;
        else if (!QChar::isMark(c) && c != ' ' && c != '\'' && c != 0x2019 && c != '-' && c != '.')
            ok = false;
    }
    if (!ok || letters == 0)
        invalid("name", QStringLiteral("Yolcu adı 2 ile 60 karakter arasında olmalı; yalnızca "
                                       "harf, boşluk, kesme işareti, tire ve nokta içerebilir"));
    return simple;
}

// Returns digits with the country code and no plus sign, or empty text for empty input; whether a
// phone is required is decided in checkPassenger(). "0532 000 00 00" becomes 905320000000.
QString checkPhone(const QString &phone)
{
    QString digits = phone.trimmed();
    if (digits.isEmpty())
        return {};
    const bool plus = digits.startsWith(u'+');
    digits.remove(QRegularExpression(QStringLiteral("[\\s\\-().+]")));
    // Stays empty when no form below fits or when other characters remain, and the length test
    // then refuses it.
    QString out;
    // The order matters: 00491512345 also has 11 digits and a leading zero, but is read as
    // international because "00" is tried before the domestic form. Ten digits without a prefix
    // are taken as Turkish, so a foreign number needs + or 00.
    if (isAsciiDigits(digits)) {
        if (plus)
            out = digits;
        else if (digits.startsWith(QLatin1String("00")))
            out = digits.mid(2);
        else if (digits.size() == 11 && digits.startsWith(u'0'))
            out = QStringLiteral("90") + digits.mid(1);
        else if (digits.size() == 10 && !digits.startsWith(u'0'))
            out = QStringLiteral("90") + digits;
        else if (digits.size() == 12 && digits.startsWith(QLatin1String("90")))
            out = digits;
    }
    const bool turkish = out.startsWith(QLatin1String("90"));
    // Fifteen digits is the E.164 maximum. Turkish numbers need exactly 12 with no zero after 90,
    // so "+90 0532 000 00 00" is refused.
    if (out.size() < 8 || out.size() > 15 || out.startsWith(u'0')
        || (turkish && (out.size() != 12 || out.at(2) == u'0')))
        invalid("phone", QStringLiteral("Telefon numarası geçersiz: ülke koduyla yazınız "
                                        "(ör. +90 532 000 00 00)"));
    return out;
}

QString checkNationality(const QString &code)
{
    const QString upper = code.trimmed().toUpper();
    // Tested before the lookup because codeToTerritory() can also recognise codes that are not two
    // letters.
    const bool letters = upper.size() == 2 && upper.at(0) >= u'A' && upper.at(0) <= u'Z'
                         && upper.at(1) >= u'A' && upper.at(1) <= u'Z';
    if (!letters || QLocale::codeToTerritory(upper) == QLocale::AnyTerritory)
        invalid("nationality", QStringLiteral("Uyruk iki harfli bir ülke kodu olmalıdır (ör. DE)"));
    return upper;
}

// Spaces are dropped wherever they stand, so "u 1234 567" becomes U1234567; hyphens and other
// signs are refused.
QString checkPassport(const QString &number)
{
    QString upper = number.toUpper();
    upper.remove(u' ');
    const bool ok = upper.size() >= 5 && upper.size() <= 20
                    && std::all_of(upper.begin(), upper.end(), [](QChar c) {
                           return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
                       });
    if (!ok)
        invalid("passport", QStringLiteral("Pasaport numarası 5 ile 20 arasında harf ve rakamdan "
                                           "oluşmalıdır"));
    return upper;
}

// Builds a fresh Passenger from checked values and throws at the first one refused. A sale needs
// an identity number, a reservation a phone; whatever else is given is still checked.
Passenger checkPassenger(const Passenger &in, bool reserve)
{
    Passenger p;
    p.name = checkName(in.name);
    // An empty sex is stored as "erkek".
    p.sex = in.sex.isEmpty() ? QStringLiteral("erkek") : in.sex;
    if (p.sex != QLatin1String("erkek") && p.sex != QLatin1String("kadin"))
        invalid("sex", QStringLiteral("Cinsiyet erkek ya da kadin olmalıdır"));
    p.phone = checkPhone(in.phone);
    if (in.idKind == kPassport) {
        p.idKind = kPassport;
        p.idNumber = checkPassport(in.idNumber);
        if (in.nationality.trimmed().isEmpty())
            missing("nationality", QStringLiteral("Pasaport numarası için uyruk (iki harfli ülke "
                                                  "kodu) gereklidir"));
        p.nationality = checkNationality(in.nationality);
    } else if (!in.idNumber.trimmed().isEmpty()) {
        // Any idKind other than kPassport comes here if a number is given. It has to pass as a
        // Turkish id, and the nationality becomes TR whatever the input said.
        p.idKind = kTurkishId;
        p.idNumber = in.idNumber.trimmed();
        if (!isTurkishId(p.idNumber))
            invalid("id", QStringLiteral("T.C. kimlik numarası geçersiz"));
        p.nationality = QStringLiteral("TR");
    }
    // A passport without a number was already refused by checkPassport(), so this catches
    // passengers with no identity at all.
    if (!reserve && p.idNumber.isEmpty())
        missing("id", QStringLiteral("Satış için yolcunun T.C. kimlik ya da pasaport numarası "
                                     "gereklidir"));
    if (reserve && p.phone.isEmpty())
        missing("phone", QStringLiteral("Rezervasyon için yolcunun telefonu gereklidir"));
    return p;
}

// Draws from the system's random source, so one code does not help to predict the next. Uniqueness
// is not checked here.
QString newPnr()
{
    QString pnr;
    for (int i = 0; i < kPnrLength; ++i)
        pnr += kPnrAlphabet.at(QRandomGenerator::system()->bounded(int(kPnrAlphabet.size())));
    return pnr;
}

// Tests the form, not whether such a booking exists. Lower case fails, as the alphabet has
// capitals only.
bool isPnrShaped(const QString &text)
{
    return text.size() == kPnrLength && std::all_of(text.begin(), text.end(), [](QChar c) {
               return kPnrAlphabet.contains(c);
           });
}

// Keeps the last four characters, so 12345678950 becomes *******8950; four or fewer are hidden
// entirely, since showing them would reveal the whole value.
QString maskId(const QString &id)
{
    return id.size() <= 4 ? QString(id.size(), u'*') : QString(id.size() - 4, u'*') + id.right(4);
}

QString maskPhone(const QString &phone)
{
    return phone.size() <= 2 ? QString(phone.size(), u'*')
                             : QString(phone.size() - 2, u'*') + phone.right(2);
}

} // namespace tickets
