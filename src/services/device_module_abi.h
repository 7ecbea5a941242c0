#pragma once
// What the client and its device modules agree on: each module is a shared object in the
// modules folder (see DeviceModules) that exports one C function making its service. The
// objects made derive from the seams in the shared lumaq_seams library, so both sides use one
// copy of their meta-objects; the caller takes ownership.

#include <QString>
#include <QtGlobal>

class AlarmPlayer;
class AudioCapture;
class PositionSource;
class SpeechEngine;
class SpeechRecognizer;

#define ORIVEL_MODULE_EXPORT extern "C" Q_DECL_EXPORT

namespace DeviceModuleAbi {
// The speech module: a text-to-speech engine by Qt's engine name ("flite").
using MakeSpeechEngine = SpeechEngine* (*)(const QString& engineName);
inline constexpr char speechModule[] = "speech";
inline constexpr char makeSpeechEngine[] = "orivel_make_speech_engine";

// The dictation module: a recogniser over `capture` (taken; null: the default microphone).
using MakeRecognizer = SpeechRecognizer* (*)(AudioCapture* capture);
inline constexpr char dictationModule[] = "dictation";
inline constexpr char makeRecognizer[] = "orivel_make_recognizer";

// The alarm module: the looping sound player.
using MakeAlarmPlayer = AlarmPlayer* (*)();
inline constexpr char alarmModule[] = "alarm";
inline constexpr char makeAlarmPlayer[] = "orivel_make_alarm_player";

// The position module: the device's position source.
using MakePositionSource = PositionSource* (*)();
inline constexpr char positionModule[] = "position";
inline constexpr char makePositionSource[] = "orivel_make_position_source";
}  // namespace DeviceModuleAbi
