#include "codepage.h"

#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <utility>

#include <iconv.h>

namespace paradox {

namespace {

iconv_t openFrom(const QString &name)
{
    return iconv_open("UTF-8", name.toLatin1().constData());
}

bool opened(iconv_t handle) { return handle != iconv_t(-1); }

} // namespace

CodePage::CodePage(const QString &codePage)
{
    static const QRegularExpression numbered(QStringLiteral("^(?:cp)?(\\d{3,5})$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString given = codePage.trimmed();
    if (given.isEmpty())
        return;
    QStringList candidates;
    if (const auto m = numbered.match(given); m.hasMatch()) {
        // Windows' own by the name people know them by; CP932 is Microsoft's Shift-JIS,
        // where IBM932 would be IBM's.
        const int n = m.captured(1).toInt();
        if ((n >= 1250 && n <= 1258) || n == 874)
            candidates << QStringLiteral("windows-%1").arg(n);
        candidates << QStringLiteral("CP%1").arg(n);
    } else {
        candidates << given;
    }
    for (const QString &candidate : candidates) {
        const iconv_t handle = openFrom(candidate);
        if (opened(handle)) {
            m_handle = handle;
            m_name = candidate;
            return;
        }
    }
}

CodePage::~CodePage() { close(); }

CodePage::CodePage(CodePage &&other) noexcept
    : m_name(std::move(other.m_name)), m_handle(std::exchange(other.m_handle, nullptr))
{}

CodePage &CodePage::operator=(CodePage &&other) noexcept
{
    if (this != &other) {
        close();
        m_name = std::move(other.m_name);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void CodePage::close()
{
    if (m_handle)
        iconv_close(iconv_t(m_handle));
    m_handle = nullptr;
}

QString CodePage::decode(const QByteArray &bytes) const
{
    if (!m_handle || bytes.isEmpty())
        return {};
    const auto handle = iconv_t(m_handle);
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    static const QByteArray replacement = QStringLiteral("\ufffd").toUtf8();
    // Four bytes of UTF-8 at most for each byte read, and room for the replacements.
    QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *to = out.data();
    size_t toLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(handle, &in, &inLeft, &to, &toLeft) != size_t(-1))
            break;
        if (errno == E2BIG) // the room above is enough; never loop on it
            break;
        // EILSEQ: a byte the code page leaves undefined; EINVAL: half a double-byte
        // character at the end.
        if (toLeft < size_t(replacement.size()))
            break;
        memcpy(to, replacement.constData(), size_t(replacement.size()));
        to += replacement.size();
        toLeft -= size_t(replacement.size());
        ++in;
        --inLeft;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    return QString::fromUtf8(out.constData(), qsizetype(to - out.data()));
}

} // namespace paradox
