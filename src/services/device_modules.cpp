#include "services/device_modules.h"

#include "services/device_module_abi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <QLibrary>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcModules, "orivel.modules")

namespace DeviceModules {

namespace {

// One entry per module name. `tried` with a null `library` means the load failed, and that answer
// holds until the process ends.
struct Module {
    QLibrary* library = nullptr;  // never unloaded: objects it made may live to the end
    bool tried = false;
};

QHash<QByteArray, Module>& modules()
{
    // Never destroyed: the libraries stay reachable from it until the process ends, also for
    // the leak checker after static destruction.
    static auto* all = new QHash<QByteArray, Module>;
    return *all;
}

}  // namespace

// A folder from the environment is returned without a check that it exists, so a wrong one shows
// up as a failed load in resolve(). For an executable in /b/tests without a modules folder of its
// own, the second candidate gives /b/modules.
QString directory()
{
    const QString fromEnvironment = qEnvironmentVariable("ORIVEL_MODULE_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString app = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {app + QStringLiteral("/modules"), app + QStringLiteral("/../modules")})
        if (QFileInfo(candidate).isDir())
            return QDir(candidate).absolutePath();
    // The last resort is a path fixed at build time, also returned unchecked.
    return QStringLiteral(ORIVEL_MODULE_BUILD_DIR);
}

QFunctionPointer resolve(const char* module, const char* symbol)
{
    // operator[] adds an empty entry for a new name. The reference holds only while nothing else
    // is inserted into the hash, so don't touch modules() again before the last use of `m`.
    Module& m = modules()[QByteArray(module)];
    if (!m.tried) {
        // Set before the load, so a failure is neither repeated nor logged again.
        m.tried = true;
        // The module "alarm" becomes liborivel_alarm.so in that folder.
        const QString path =
            directory() + QStringLiteral("/liborivel_") + QLatin1String(module) + QStringLiteral(".so");
        auto* library = new QLibrary(path);
        if (library->load()) {
            m.library = library;
        } else {
            // The error text belongs to the QLibrary object and has to be read before the delete.
            qCWarning(lcModules, "the %s module is not available: %s", module, qPrintable(library->errorString()));
            delete library;
        }
    }
    if (!m.library)
        return nullptr;
    QFunctionPointer f = m.library->resolve(symbol);
    if (!f)
        qCWarning(lcModules, "the %s module has no %s", module, symbol);
    return f;
}

bool loaded(const char* module)
{
    // constFind adds no entry, so asking doesn't change the table. An entry whose load failed
    // counts as not loaded.
    const auto it = modules().constFind(QByteArray(module));
    return it != modules().constEnd() && it->library;
}

namespace {

// The read-aloud engine until its module is loaded.
class LazySpeechEngine : public SpeechEngine {
public:
    explicit LazySpeechEngine(QString engineName) : m_engineName(std::move(engineName)) {}

    // Setting the locale, pitch or rate already loads the module, since the value is kept nowhere
    // here. Without the module it is dropped.
    void setLocale(const QString& locale) override
    {
        if (SpeechEngine* e = engine())
            e->setLocale(locale);
    }
    void setPitch(double pitch) override
    {
        if (SpeechEngine* e = engine())
            e->setPitch(pitch);
    }
    void setRate(double rate) override
    {
        if (SpeechEngine* e = engine())
            e->setRate(rate);
    }
    // Without an engine, failed() is emitted from inside say(), so directly connected receivers
    // run before it returns.
    void say(const QString& text) override
    {
        if (SpeechEngine* e = engine())
            e->say(text);
        else
            emit failed(SpeechFailure::noSpeechService);  // the speech libraries are not installed
    }
    // Uses m_engine rather than engine(): before the first load nothing can be speaking, and a
    // stop shouldn't load the libraries.
    void stop() override
    {
        if (m_engine)
            m_engine->stop();
    }
    SpeechEngine* loadedEngine() const { return m_engine; }

private:
    SpeechEngine* engine()
    {
        if (m_tried)
            return m_engine;
        // Set first, so a missing module leaves m_engine null and later calls return that null at
        // once.
        m_tried = true;
        auto make = reinterpret_cast<DeviceModuleAbi::MakeSpeechEngine>(
            resolve(DeviceModuleAbi::speechModule, DeviceModuleAbi::makeSpeechEngine));
        if (!make)
            return nullptr;
        m_engine = make(m_engineName);
        m_engine->setParent(this);
        connect(m_engine, &SpeechEngine::started, this, &SpeechEngine::started);
        connect(m_engine, &SpeechEngine::completed, this, &SpeechEngine::completed);
        connect(m_engine, &SpeechEngine::cancelled, this, &SpeechEngine::cancelled);
        connect(m_engine, &SpeechEngine::failed, this, &SpeechEngine::failed);
        return m_engine;
    }

    QString m_engineName;
    // Becomes null if the engine is deleted elsewhere; engine() then returns null and makes no
    // second one.
    QPointer<SpeechEngine> m_engine;
    bool m_tried = false;
};

// The alarm sound until its module is loaded.
class LazyAlarmPlayer : public AlarmPlayer {
public:
    QCoro::Task<bool> playLoop(QString path) override
    {
        // `this->` is needed because the local variable of the same name already hides the method
        // here.
        QPointer<AlarmPlayer> player = this->player();
        if (!player)
            co_return false;
        QCoro::Task<bool> playing = player->playLoop(path);
        const bool ok = co_await std::move(playing);
        co_return ok;
    }
    void stop() override
    {
        if (m_player)
            m_player->stop();
    }
    // False before the first playLoop(), without loading anything.
    bool isPlaying() const override { return m_player && m_player->isPlaying(); }
    AlarmPlayer* loadedPlayer() const { return m_player; }

private:
    AlarmPlayer* player()
    {
        if (m_tried)
            return m_player;
        m_tried = true;
        auto make = reinterpret_cast<DeviceModuleAbi::MakeAlarmPlayer>(
            resolve(DeviceModuleAbi::alarmModule, DeviceModuleAbi::makeAlarmPlayer));
        if (!make)
            return nullptr;
        m_player = make();
        m_player->setParent(this);
        connect(m_player, &AlarmPlayer::playingChanged, this, &AlarmPlayer::playingChanged);
        return m_player;
    }

    QPointer<AlarmPlayer> m_player;
    bool m_tried = false;
};

// The device position until its module is loaded.
class LazyPositionSource : public PositionSource {
public:
    QCoro::Task<bool> serviceEnabled() override
    {
        if (!source())
            co_return false;
        QCoro::Task<bool> asking = m_source->serviceEnabled();
        const bool enabled = co_await std::move(asking);
        co_return enabled;
    }
    LocationPermission permission() override
    {
        // Without the module the answer is DeniedForever, the same as from requestPermission()
        // below.
        return source() ? m_source->permission() : LocationPermission::DeniedForever;
    }
    QCoro::Task<LocationPermission> requestPermission() override
    {
        if (!source())
            co_return LocationPermission::DeniedForever;
        QCoro::Task<LocationPermission> asking = m_source->requestPermission();
        const LocationPermission answer = co_await std::move(asking);
        co_return answer;
    }
    QCoro::Task<std::optional<GeoPoint>> currentPosition() override
    {
        if (!source())
            co_return std::nullopt;
        QCoro::Task<std::optional<GeoPoint>> reading = m_source->currentPosition();
        const std::optional<GeoPoint> point = co_await std::move(reading);
        co_return point;
    }

private:
    PositionSource* source()
    {
        if (!m_tried) {
            m_tried = true;
            auto make = reinterpret_cast<DeviceModuleAbi::MakePositionSource>(
                resolve(DeviceModuleAbi::positionModule, DeviceModuleAbi::makePositionSource));
            if (make)
                m_source.reset(make());
        }
        return m_source.get();
    }

    std::unique_ptr<PositionSource> m_source;
    bool m_tried = false;
};

// The recogniser until its module is loaded.
class LazyRecognizer : public SpeechRecognizer {
public:
    LazyRecognizer(std::unique_ptr<AudioCapture> capture, QObject* parent)
        : SpeechRecognizer(parent), m_capture(std::move(capture))
    {
    }

    // A later call reaches the real recogniser's initialize() again, so its failure can be
    // retried; a module that failed to load stays missing.
    QCoro::Task<bool> initialize() override
    {
        QPointer<SpeechRecognizer> real = recognizer();
        if (!real)
            co_return false;
        QCoro::Task<bool> starting = real->initialize();
        const bool ok = co_await std::move(starting);
        co_return ok;
    }
    // Empty until the module is loaded, so ask after initialize(), as Dictation::start() does.
    QStringList locales() const override { return m_recognizer ? m_recognizer->locales() : QStringList(); }
    void listen(const Options& options, ResultHandler onResult, ErrorHandler onError,
                QObject* context = nullptr) override
    {
        // The handlers are moved only in the branch with a recogniser, so onError is still whole
        // in the other. It is tested first because calling an empty std::function throws.
        if (SpeechRecognizer* real = recognizer())
            real->listen(options, std::move(onResult), std::move(onError), context);
        else if (onError)
            onError(QStringLiteral("error_client"));
    }
    void stop() override
    {
        if (m_recognizer)
            m_recognizer->stop();
    }
    void cancel() override
    {
        if (m_recognizer)
            m_recognizer->cancel();
    }
    bool isListening() const override { return m_recognizer && m_recognizer->isListening(); }
    SpeechRecognizer* loadedRecognizer() const { return m_recognizer; }

private:
    SpeechRecognizer* recognizer()
    {
        if (m_tried)
            return m_recognizer;
        m_tried = true;
        auto make = reinterpret_cast<DeviceModuleAbi::MakeRecognizer>(
            resolve(DeviceModuleAbi::dictationModule, DeviceModuleAbi::makeRecognizer));
        if (!make)
            return nullptr;
        m_recognizer = make(m_capture.release());
        m_recognizer->setParent(this);
        return m_recognizer;
    }

    std::unique_ptr<AudioCapture> m_capture;
    QPointer<SpeechRecognizer> m_recognizer;
    bool m_tried = false;
};

}  // namespace

std::unique_ptr<SpeechEngine> speechEngine(const QString& engineName)
{
    return std::make_unique<LazySpeechEngine>(engineName);
}

std::unique_ptr<AlarmPlayer> alarmPlayer()
{
    return std::make_unique<LazyAlarmPlayer>();
}

std::unique_ptr<PositionSource> positionSource()
{
    return std::make_unique<LazyPositionSource>();
}

SpeechRecognizer* recognizer(std::unique_ptr<AudioCapture> capture, QObject* parent)
{
    return new LazyRecognizer(std::move(capture), parent);
}

QObject* loadedObject(QObject* standIn)
{
    if (auto* s = dynamic_cast<LazySpeechEngine*>(standIn))
        return s->loadedEngine();
    if (auto* a = dynamic_cast<LazyAlarmPlayer*>(standIn))
        return a->loadedPlayer();
    if (auto* r = dynamic_cast<LazyRecognizer*>(standIn))
        return r->loadedRecognizer();
    return nullptr;
}

}  // namespace DeviceModules
