#pragma once
// Qt 6.4 uses GStreamer on Linux unless told otherwise, and GStreamer needs optional plug-in
// packages to read WAV and to reach PulseAudio; the FFmpeg backend plays the alarm and records
// the microphone with what Qt ships. Chooses it when it is installed and nothing else was asked
// for (QT_MEDIA_BACKEND). Takes effect only before the first use of QtMultimedia in the process,
// which is why the client calls it at start although QtMultimedia is loaded much later.
void preferSelfContainedMediaBackend();
