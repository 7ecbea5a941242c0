#pragma once
// How a one-line text field reads for a screen reader (part of the kit's screen reader support,
// screen_reader.h): as Qt's own field does — its text, caret and selection, typed into and read
// back — except that the hint it shows while empty is no description once it says the field's
// name ("Statement password" named by its hint would be read twice).

class QAccessibleInterface;
class QLineEdit;

QAccessibleInterface* lineEditInterface(QLineEdit* field);
