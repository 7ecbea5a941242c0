#pragma once
// The desktop services with heavy libraries behind them — read-aloud (whose QtTextToSpeech runs
// in a program of its own beside the modules), dictation (pocketsphinx and its numeric
// libraries), the alarm sound and the device position (QtPositioning) — are modules: shared objects built next to the client (build/modules) and loaded on first
// use. The client itself links none of those libraries, so a start that uses none of these
// services loads none of them.
//
// Each seam gets a stand-in made here that loads its module when it is first asked for
// something and then hands every call to the module's object. When the module cannot be
// loaded, the stand-in fails the way the seam already fails without that service (the engine
// reports an error, dictation is not available, the sound does not start, there is no
// position), and the reason is logged once.

#include "services/alarm_player.h"
#include "services/dictation_recognizer.h"
#include "services/position_source.h"
#include "services/speech_engine.h"

#include <QString>
#include <memory>

namespace DeviceModules {

// Where the modules are taken from: $ORIVEL_MODULE_DIR when set, else the first of "modules"
// next to the executable, "modules" next to the executable's folder (tests and benchmarks run
// from build/tests and build/bench), and the build's own modules folder.
QString directory();
// Loads a module (once per process) and finds one of its symbols; null when either fails.
QFunctionPointer resolve(const char* module, const char* symbol);
// Whether a module has been loaded in this process (start-up keeps them all unloaded).
bool loaded(const char* module);

// The stand-ins, which load on first use.
std::unique_ptr<SpeechEngine> speechEngine(const QString& engineName = {});
std::unique_ptr<AlarmPlayer> alarmPlayer();
std::unique_ptr<PositionSource> positionSource();
// A recogniser over `capture` (null: the default microphone), owned by `parent`.
SpeechRecognizer* recognizer(std::unique_ptr<AudioCapture> capture = nullptr, QObject* parent = nullptr);

// The module's own object behind a stand-in made above, once loaded (tests reach the platform
// objects under it, such as the voice that reads or the process that plays a sound); null before
// or without it.
QObject* loadedObject(QObject* standIn);

}  // namespace DeviceModules
