#pragma once
// The small line icons of the left panel, drawn with QPainter in a colour of the theme.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

enum class PanelIcon {
    Search, Plus, Refresh, More, ChevronDown, ChevronUp, ChevronRight, Chart, Grid, Sparkle, Check,
    ArrowOut, ChatBubble, Flag, Alarm, Eye, CheckCircle, List, Copy, Edit, Share, Download, Trash
};

void drawPanelIcon(QPainter& p, PanelIcon icon, const QRectF& box, const QColor& color);
// The icon as a QIcon of the given logical size (for buttons, menus and line edits).
QIcon panelIcon(PanelIcon icon, const QColor& color, int size = 16);
