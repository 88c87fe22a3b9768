// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accessibility/AccessibilityHelper.h"
#include "platform/Platform.h"
#include "store/Tones.h"
#include "wire/Request.h"

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <functional>

// The rewritten text cut into paragraphs, so a growing result re-lays out only its last
// paragraph per token instead of the whole text.
class ResultParagraphs : public QAbstractListModel {
    Q_OBJECT

public:
    enum Roles { TextRole = Qt::UserRole + 1 };
    // A paragraph longer than this is continued in a new piece at the next blank, so a
    // result without line breaks still costs a bounded layout per token.
    static constexpr int softLimit = 1200;

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const QString& token);
    void clear();
    const QStringList& pieces() const { return m_pieces; }

private:
    QStringList m_pieces;
};

// What the result popup shows and does: the selected text, the tone, the streamed rewrite
// and its state; run, copy and replace. Main thread only.
class PopupViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY resultTextChanged)
    // Whether any text has arrived: what Copy and Replace need, without re-reading the text.
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY hasResultChanged)
    Q_PROPERTY(ResultParagraphs* resultParagraphs READ resultParagraphs CONSTANT)
    Q_PROPERTY(QString selectedTone READ selectedTone NOTIFY selectedToneChanged)
    Q_PROPERTY(QString originalText READ originalText CONSTANT)
    // What the Original box shows: the start of the selected text, enough to fill its lines.
    // The view never reads originalText itself, which may be megabytes long.
    Q_PROPERTY(QString originalExcerpt READ originalExcerpt CONSTANT)
    Q_PROPERTY(bool hasOriginalText READ hasOriginalText CONSTANT)
    // A line the user should read (empty: none): about this desktop, once; or why the last
    // Replace wrote nothing, until the next rewrite.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // The tones of the row, in the user's order, each by its key: a built-in tone's name
    // ("natural"), or "own-" and its place among the user's own in the row ("own-1"). selectedTone
    // is one of them; toneTitle() gives the pill's title.
    Q_PROPERTY(QStringList tones READ tones CONSTANT)
    // What the popup says to a screen reader when a rewrite ends: the rewrite, or the message
    // when it failed; and why, when the popup comes back after a Replace that wrote nothing.
    // Empty while a rewrite runs. Said once: the tokens in between are not.
    Q_PROPERTY(QString announcement READ announcement NOTIFY announcementChanged)

public:
    enum class State { Loading, Streaming, Done, Error };
    Q_ENUM(State)

    struct Callbacks {
        std::function<void(const QString&)> onToken;
        std::function<void()> onComplete;
        std::function<void(const QString&)> onError;
    };
    // Starts a rewrite of text in tone.
    using RewriteClient = std::function<void(const QString& text, const QString& tone, Callbacks)>;

    // What the model reaches beyond itself. Left as they are, the rewrite goes to the shared
    // HumanizeService and the platform is the installed one.
    struct Wiring {
        RewriteClient rewrite;
        // Gives the focus back to the program the text came from, before Replace writes it;
        // given by whoever opens the popup (empty: the focus stays where the desktop puts it).
        std::function<void()> returnToPreviousApp;
        // Told where a Replace put the rewrite and what it took the place of, once it went in,
        // so that it can be undone (empty: nobody offers an undo).
        AccessibilityHelper::ReplacedHandler replaced;
        platform::Platform platform = platform::current();
        QString notice;
        // The user's tones, as the store keeps them (empty: the five built in); the popup
        // offers those shown, as they were when it opened.
        QList<Tone> tones;
    };

    explicit PopupViewModel(const QString& originalText, QObject* parent = nullptr);
    PopupViewModel(const QString& originalText, Wiring wiring, QObject* parent = nullptr);

    State state() const { return m_state; }
    QString errorMessage() const { return m_errorMessage; }
    bool isLoading() const { return m_state == State::Loading || m_state == State::Streaming; }
    QString resultText() const { return m_resultText; }
    bool hasResult() const { return !m_resultText.isEmpty(); }
    ResultParagraphs* resultParagraphs() { return &m_paragraphs; }
    QString selectedTone() const { return m_selectedTone; }
    QString originalText() const { return m_originalText; }
    QString originalExcerpt() const { return m_originalExcerpt; }
    bool hasOriginalText() const { return !m_originalText.isEmpty(); }
    QString notice() const { return m_notice; }
    QStringList tones() const { return m_toneKeys; }
    Q_INVOKABLE QString toneTitle(const QString& tone) const;
    // What the request carries for the tone: a built-in tone's name, or the user's
    // instruction. A key the row does not hold is sent as it stands.
    QString toneValue(const QString& tone) const;
    QString announcement() const { return m_announcement; }

    // The view went on screen: the rewrite starts, unless the popup only came back to say why
    // a Replace wrote nothing.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void run();
    Q_INVOKABLE void selectTone(const QString& tone);
    Q_INVOKABLE void copy();
    // closeWindow closes the popup; the text goes in 0.3 s later, once the previous
    // application has the focus again.
    void replace(std::function<void()> closeWindow);
    // The view's Replace: the popup closes on closeRequested().
    Q_INVOKABLE void replace();

    static constexpr double returnDelay = 0.1;
    static constexpr double replaceDelay = 0.2;

    // The longest text sent for a rewrite, the endpoint's limit. A longer one is refused in
    // the popup with tooLongMessage(), before anything is sent.
    static constexpr int maxTextLength = wire::maxTextCharacters;
    static QString tooLongMessage();
    // At most this many characters and lines of the selected text reach the Original box:
    // more than its four lines can show, so the box still cuts it off itself.
    static constexpr int excerptLength = 1000;
    static constexpr int excerptLines = 5;
    static QString excerptOf(const QString& text);
    // An announcement holds at most this many characters of the rewrite, and "…" after them
    // when it is longer: the whole text stays readable in the Stylized box.
    static constexpr int announcementLength = 2000;
    static QString emptyResultAnnouncement();

Q_SIGNALS:
    void stateChanged();
    void resultTextChanged();
    void hasResultChanged();
    void selectedToneChanged();
    // One more piece of the result, for views that append instead of re-reading.
    void tokenAppended(const QString& token);
    // Replace wants the popup closed.
    void closeRequested();
    void noticeChanged();
    // Replace wrote nothing: the popup is to be shown again, with notice saying why.
    void reopenRequested();
    void announcementChanged();

private:
    void setState(State state, const QString& message = {});
    void setNotice(const QString& notice);
    // Said to a screen reader now, even when it is what was said last.
    void announce(const QString& line);
    void replaceRefused(const QString& line);

    const Wiring m_wiring;

    State m_state = State::Loading;
    QString m_errorMessage;
    QString m_resultText;
    ResultParagraphs m_paragraphs;
    QString m_notice;
    QString m_announcement;
    bool m_reopening = false; // the next showing is the one that says why Replace refused
    QStringList m_toneKeys;
    QList<Tone> m_tones; // beside their keys
    QString m_selectedTone;
    const QString m_originalText;
    const QString m_originalExcerpt;
    // Every run() starts a new run; a callback of an earlier one is dropped, so tokens of a
    // superseded rewrite never mix into the result of the next.
    quint64 m_run = 0;
};
