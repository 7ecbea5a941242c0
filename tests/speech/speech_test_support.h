#pragma once
// Helpers of the read-aloud and dictation tests: callbacks turned into signals (so that tests
// wait with QSignalSpy); the clip player that stands in for the microphone is in file_capture.h.

#include "file_capture.h"
#include "services/dictation.h"

#include <QFile>
#include <QTimer>

class Heard : public QObject {
    Q_OBJECT
public:
    Dictation::ErrorCallback onError()
    {
        return [this](const QString& message) {
            emit error(message);
            emit ended();
        };
    }
    Dictation::WordsCallback onWords()
    {
        return [this](const QString& text, bool final) {
            emit words(text, final);
            if (final)
                emit ended();
        };
    }

signals:
    void error(const QString& message);
    void words(const QString& text, bool final);
    void ended();
};
