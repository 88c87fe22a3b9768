// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

namespace platform {

// Result codes of accessibility calls: 0 is success, failures are negative.
namespace ax {
inline constexpr int Success = 0;
inline constexpr int Failure = -1;        // the call failed for another reason
inline constexpr int ApiDisabled = -2;    // the accessibility bus is off or absent
inline constexpr int NoValue = -3;        // nothing focused / no selection
inline constexpr int Unsupported = -4;    // the element lacks the interface (no text, not editable)
inline constexpr int CannotComplete = -5; // the application did not answer in time
inline constexpr int InvalidElement = -6; // the element went away
inline constexpr int NotAccessible = -7;  // the application is not on the accessibility bus
// Outcomes of a write that answered success but was read back otherwise:
inline constexpr int NotApplied = -8;    // the text is as it was before
inline constexpr int PartlyApplied = -9; // the selection is gone, the new text is not there
inline constexpr int Unconfirmed = -10;  // what the element holds now could not be found out
} // namespace ax

// An accessible element of another application (opaque to the layers above).
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;
    // Whether both stand for the same element of the same application: a second search for
    // the focus may hand out another object for it.
    virtual bool isSame(const AccessibleElement& other) const { return this == &other; }
};
using ElementPtr = std::shared_ptr<AccessibleElement>;

// A run of an element's text, in the element's own offsets (start <= end).
struct TextRange {
    int start = 0;
    int end = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// What an element is to a program that sends it text. A terminal's screen hands whatever reaches
// it to the program running there; an editable text takes it as text; anything else (a button,
// a panel, a view drawn by the program itself) says nothing either way.
enum class ElementKind { Other, Terminal, EditableText };

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether Quorvel may read and write other applications' text. With prompt, asks the
    // desktop to turn accessibility on, as assistive technologies do.
    virtual bool isProcessTrusted(bool prompt) = 0;
    // The focused element of the application with this process id.
    virtual int focusedElement(qint64 pid, ElementPtr* out) = 0;
    // The selected text of an element ("" when nothing is selected) and, when range is given,
    // where it lies in the element's text.
    virtual int selectedText(const ElementPtr& element, QString* out,
                             TextRange* range = nullptr) = 0;
    // The element's text from range.start to range.end, or to its end when range.end is -1.
    virtual int text(const ElementPtr& element, const TextRange& range, QString* out) = 0;
    // Makes the range the element's only selection. Success means the element took the
    // call; what it selected is for the caller to read back.
    virtual int setSelection(const ElementPtr& element, const TextRange& range) = 0;
    // Puts text in place of the element's selection (or at its caret when nothing is selected),
    // then reads the element back: Success only when the new text is there. A write that did
    // not answer in time is read back too, so a caller never has to guess whether to try again.
    virtual int setSelectedText(const ElementPtr& element, const QString& text) = 0;
    // What the element is, as far as sending it text goes.
    virtual ElementKind kindOf(const ElementPtr& element) = 0;
};

struct RunningApplication;

// The focused element of an application, and what it makes the application for keys and text
// sent there.
struct FocusedElement {
    int code = ax::NoValue; // of the search for it
    ElementPtr element;     // set when code is Success
    ElementKind kind = ElementKind::Other;
    // What reaches it goes to a program running inside. The element decides where the bus
    // names it: an editor holds a terminal for its terminal pane (Geany, Kate, IDEs), but its
    // text is not that terminal, and a terminal pane is one whichever program shows it. The
    // process's pseudo-terminal (or its window class) decides only where the focus says neither.
    bool isTerminal = false;
};
FocusedElement focusedElementOf(Accessibility& accessibility, const RunningApplication& app);

} // namespace platform
