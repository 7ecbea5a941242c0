#pragma once
// Stand-ins for the speech seams, for tests of code that reads aloud or dictates. They record
// what they are asked and let the test play the platform's part.

#include "services/dictation_recognizer.h"
#include "services/speech.h"

#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotimer.h>

class FakeSpeechEngine : public SpeechEngine {
public:
    using SpeechEngine::SpeechEngine;

    void setLocale(const QString& l) override { locale = l; }
    void setPitch(double p) override { pitch = p; }
    void setRate(double r) override { rate = r; }
    void say(const QString& text) override { said.append(text); }
    void stop() override { ++stops; }

    QString locale;
    double pitch = 0;
    double rate = 0;
    QStringList said;
    int stops = 0;
    // The engine's events: emit started(), completed(), cancelled() or failed() from the test.
};

class FakeSpeechRecognizer : public SpeechRecognizer {
public:
    using SpeechRecognizer::SpeechRecognizer;

    QCoro::Task<bool> initialize() override
    {
        ++initializeCalls;
        if (held) {  // a recogniser still reading its model, until release()
            m_release.setSingleShot(true);
            m_release.start(std::chrono::hours(1));
            co_await qCoro(m_release).waitForTimeout();
        }
        co_return initializeResult;
    }
    // Lets a held initialize() finish (on the next turn of the event loop).
    void release()
    {
        held = false;
        m_release.start(0);
    }
    QStringList locales() const override { return offered; }
    void listen(const Options& o, ResultHandler r, ErrorHandler e, QObject* context = nullptr) override
    {
        options = o;
        onResult = std::move(r);
        onError = std::move(e);
        this->context = context;
        hasContext = context != nullptr;
        listening = true;
        ++listenCalls;
    }
    void stop() override { listening = false; }
    void cancel() override
    {
        listening = false;
        onResult = nullptr;
        onError = nullptr;
    }
    bool isListening() const override { return listening; }

    // Plays the recogniser: words heard so far (a final result ends the listening) or an error.
    void hear(const QString& words, bool final)
    {
        if (final)
            listening = false;
        if (onResult && (!hasContext || context))
            onResult(words, final);
    }
    void fail(const QString& code)
    {
        listening = false;
        if (onError && (!hasContext || context))
            onError(code);
    }

    bool initializeResult = true;
    bool held = false;
    int initializeCalls = 0;
    int listenCalls = 0;
    QStringList offered;
    Options options;
    bool listening = false;
    ResultHandler onResult;
    ErrorHandler onError;
    QPointer<QObject> context;
    bool hasContext = false;

private:
    QTimer m_release;
};
