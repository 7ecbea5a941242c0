#pragma once
// Every period and time-out of the client in one place; tests shorten them.

#include <chrono>

struct Timings {
    // Transfer time-out of every request but run streams (whose liveness the run watchdog owns).
    int requestTimeoutMs = 30'000;
    // A run stream that delivers no byte at all for this long counts as broken (and is replayed):
    // a connection can die without either end noticing. The back end writes a keep-alive comment
    // after 15 s without an event, so a quiet but healthy run never comes near it.
    int runStreamIdleMs = 45'000;
    // A run stream that breaks is replayed at once; when the replay breaks too before bringing
    // anything, the next one waits this long, and each further one twice as long as the last.
    int runReplayPauseMs = 1'000;

    // Desktop services.
    // An alarm sound stops by itself this long after it started.
    int ringLimitMs = 20'000;
    // How long a ring waits for the sound to start playing before it gives up.
    int ringStartTimeoutMs = 5'000;
    // How long the check for a microphone may take before it counts as finding none (a sound
    // server that hangs never answers it)...
    int microphoneCheckMs = 10'000;
    // ...and how long a listening may go without a single sample before it counts as broken and
    // stops, saying so: the recorder delivers a block every twentieth of a second, even in a
    // silent room, and a sound server that hangs stops them without a word.
    int microphoneStallMs = 3'000;
    // A reading aloud that hears nothing from the speech service for this long before it begins
    // to speak says that the service does not answer: a slow one still sends its voices, or is
    // being worked on, meanwhile; this also covers a service started anew after it was ended...
    int speechBeginTimeoutMs = 5'000;
    // ...a reading that is stopped gives the service this long to stop its voice before the
    // process that talks to it is ended...
    int speechStopGraceMs = 1'000;
    // ...and a reading whose sound (its own, or the silent stream that follows the service's)
    // stops reaching the sound server for this long ends: the server hangs.
    int readingSoundStallMs = 3'000;
    // How long start-up waits for the desktop's notification service to answer.
    int notificationServiceTimeoutMs = 5'000;
    // One reading of the device position.
    int positionTimeoutMs = 30'000;
    // How long the system bus may take to say whether the location service is there; a bus that
    // does not answer in time counts as having none.
    int locationServiceCheckMs = 5'000;
    // At start the window waits this long for the stored session before it says that it is
    // opening it: long enough for a store that answers at once (the first page shown is the right
    // one), short enough that a store waiting for its unlock prompt, or slow to start, never
    // leaves an empty window.
    int storedSessionGraceMs = 500;
    // A request to the credential store still waiting after this long has the store ask its
    // service whether it answers at all, and waits as long again for that answer: a keyring that
    // shows its unlock prompt answers (the wait goes on, for the person), one whose process hangs
    // does not, and the request is given up (the window says why) within twice this time.
    int credentialStoreCheckMs = 2'500;
    // Reload of the notification feed while signed in.
    int notificationPollMs = 20'000;

    // Conversation engine.
    // A reply without text this long after its first attach (not after each replay) goes to the background.
    int runWatchdogMs = 60'000;
    // Poll of the runs followed in the background.
    int backgroundPollMs = 6'000;
    // Floating messages of the window (how long each kind shows before it closes by itself).
    int toastMs = 2'000;          // short confirmations and the toasts of client actions
    int noticeMs = 4'000;         // the state's notices
    int alarmMessageMs = 20'000;  // an alarm without a reminder to answer
    int addressOfferMs = 20'000;  // the address of a page no browser opened, offered to copy
    int snackMs = 1'000;          // the key bindings' one-word answers
    // The take-over console asks the agent browser for a new screenshot this often.
    int takeoverPollMs = 1'800;
    // The step timeline of a live reply moves its times on this often...
    int stepTickMs = 1'000;
    // ...and its collapsed line slides a new step in over this long.
    int stepLineSwitchMs = 220;

    // The UI kit: a list row's background (selected, highlighted, hovered) moves to its new colour
    // over this long.
    int rowFadeMs = 200;
    // What screen readers hear. A text that changes (an answer streaming in) tells what changed at
    // most this often...
    int spokenTextMs = 500;
    // An announcement waits until no widget has shown or hidden for this long (a screen reader
    // drops what comes amid a flood of events: Orca ignores a notice while more than 50 events
    // wait), but no longer than the limit...
    int announceSettleMs = 300;
    int announceWaitLimitMs = 3'000;
    // ...and a polite one also until the keys have rested this long: a screen reader stops
    // whatever it was saying to speak it, the echo of typed keys too.
    int politeQuietMs = 1'000;

    // Connectors, location, updates.
    // An integration's sign-in in the browser is watched by polling its status this often...
    int connectionWatchMs = 3'000;
    // ...at most this many times (about ten minutes).
    int connectionWatchLimit = 200;
    // The integrations catalogue searches this long after the last change of its search field...
    int catalogueSearchDelayMs = 350;
    // ...and shows a tile's details after the pointer has rested on it this long.
    int tileTooltipMs = 600;
    // The update check runs at start and then this often.
    int updateCheckMs = 6 * 60 * 60 * 1000;

    // Sign-in flow.
    // One tick of the countdown before a new one-time code may be asked for (30 ticks).
    int codeResendTickMs = 1'000;
    // A typed invite code is checked this long after the last change.
    int inviteCheckDelayMs = 400;
    // The cross-fade between two steps, and the confetti of the waitlist.
    int stepFadeMs = 220;
    int confettiMs = 3'200;

    // Dashboards.
    // The line and bar charts move from their old to their new data over this long (linear)...
    int dashChartMs = 250;
    // ...and the share donut (a newly selected slice thickening) over this long.
    int dashDonutMs = 200;

    // The life overview: its entrance (once), the loop that drives the arc, dots and pulses, the
    // hover animations and the tooltip delays of the hero, the satellites and the hubs.
    int overviewIntroMs = 1'100;
    int overviewLoopMs = 7'000;
    int overviewHoverMs = 140;
    int overviewFadeMs = 180;
    int overviewHeroTipMs = 200;
    int overviewSatelliteTipMs = 250;
    int overviewHubTipMs = 500;

    static Timings& current();
};
