#pragma once

#include <QString>
#include <QUrl>

namespace os {

// A compiled help file (.chm) read on Linux: unpacked once into the user's
// cache folder (again when the file changes), so that the desktop's browser
// shows its pages, at a topic.
class CompiledHelp
{
public:
    // cacheRoot: the folder that holds unpacked help files; empty: "kestrova/help"
    // in the user's cache folder ($XDG_CACHE_HOME or ~/.cache).
    explicit CompiledHelp(QString helpFile, QString cacheRoot = {});

    // The page of a topic ("RunTest.htm", "sub/Page.htm#part"), unpacking the
    // file first where needed; an empty topic, or one the file does not hold,
    // gives the start page. Throws os::Exception with a message for the user
    // when the help file is missing or cannot be read.
    QUrl topicUrl(const QString& topic);

    // Where the file is unpacked.
    QString folder() const { return m_folder; }

private:
    void unpack();
    QString startPage() const;

    QString m_helpFile;
    QString m_folder;
};

} // namespace os
