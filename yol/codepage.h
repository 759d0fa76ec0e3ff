#pragma once

#include <QByteArray>
#include <QString>

namespace paradox {

// Text in one of the DOS or Windows code pages old tables were written in, decoded by the
// system's iconv(3): glibc's knows every code page a Paradox header can name (437 … 1258, and
// the double-byte 932, 936, 949 and 950), so we keep no tables of our own.
class CodePage
{
public:
    // A code page as a number ("1254", "936"), with "cp" ("cp1254"), or by a name iconv
    // knows ("windows-1254", "IBM857", "GBK"); invalid when iconv knows none of these.
    explicit CodePage(const QString &codePage = {});
    ~CodePage();
    CodePage(CodePage &&other) noexcept;
    CodePage &operator=(CodePage &&other) noexcept;
    CodePage(const CodePage &) = delete;
    CodePage &operator=(const CodePage &) = delete;

    bool isValid() const { return m_handle != nullptr; }
    // How people call it: "windows-1254", "CP857", "CP936", or the name as given.
    const QString &name() const { return m_name; }

    // A byte the code page does not define becomes U+FFFD; the rest of the text still reads.
    QString decode(const QByteArray &bytes) const;

private:
    void close();

    QString m_name;
    void *m_handle = nullptr; // an iconv_t
};

} // namespace paradox
