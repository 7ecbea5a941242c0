#pragma once
// The small line icons of the conversation, drawn with QPainter in any colour and size.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

enum class ChatIcon {
    Copy, Speaker, Refresh, ThumbUp, ThumbUpFilled, ThumbDown, ThumbDownFilled, Close, Pencil,
    ChevronUp, ChevronDown, Link, Shield, Bolt, OpenInNew, ArrowDown, CheckCircle, ErrorOutline,
    Sparkle, ThinkingHead, Lock, RaisedHand, Calendar, Eye, EyeOff
};

// Draws the icon into `box` (a square works best).
void paintChatIcon(QPainter& p, ChatIcon icon, const QRectF& box, const QColor& color);
// A QIcon of the icon at `size` logical pixels (drawn for the screen's pixel ratio).
QIcon chatIcon(ChatIcon icon, const QColor& color, int size);
