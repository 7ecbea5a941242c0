#pragma once
// Playback of the alarm sound in a loop: the seam shared by the client and the alarm module that
// implements it (see DeviceModules), playing in a process of its own.

#include "services/one_shot.h"

#include <QObject>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

class AlarmPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Plays the sound file at path over and over until stop(). Gives true once the sound is
    // heard, false when it cannot play (also when stop() comes before it started).
    virtual QCoro::Task<bool> playLoop(QString path) = 0;
    // Harmless when nothing plays.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

signals:
    void playingChanged(bool playing);
};
