#pragma once
// Where the recogniser's model lives: Debian's US English model (package pocketsphinx-en-us).
// Paths only, so that tests can ask whether it is installed without loading the module.

#include <QDir>
#include <QFileInfo>
#include <QString>

struct SphinxModel {
    QString locale;         // BCP 47, e.g. "en-US"
    QString acousticModel;  // folder
    QString languageModel;  // .lm.bin
    QString dictionary;     // .dict

    static SphinxModel installed()
    {
        const QDir dir(QStringLiteral("/usr/share/pocketsphinx/model/en-us"));
        return {QStringLiteral("en-US"), dir.filePath(QStringLiteral("en-us")),
                dir.filePath(QStringLiteral("en-us.lm.bin")), dir.filePath(QStringLiteral("cmudict-en-us.dict"))};
    }
    bool present() const
    {
        return QFileInfo(acousticModel).isDir() && QFileInfo(languageModel).isFile() && QFileInfo(dictionary).isFile();
    }
};
