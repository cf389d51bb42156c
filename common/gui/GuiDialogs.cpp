#include "gui/GuiDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStringList>
#include <algorithm>
#include <map>

#include "PersonText.h"
#include "gui/GuiFonts.h"
#include "platform/HandOver.h"

namespace gui {
namespace {

// The order in which a dialog shows its buttons.
constexpr plat::DialogButton kButtonOrder[] = {plat::btnOk,    plat::btnYes,   plat::btnNo,
                                               plat::btnAbort, plat::btnRetry, plat::btnCancel};

QMessageBox::Icon iconOf(plat::DialogKind kind) {
    switch (kind) {
    case plat::DialogKind::Warning: return QMessageBox::Warning;
    case plat::DialogKind::Error: return QMessageBox::Critical;
    case plat::DialogKind::Information: return QMessageBox::Information;
    case plat::DialogKind::Confirmation: return QMessageBox::Question;
    case plat::DialogKind::Plain: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

// The button that Esc and the window's close request choose: the one that declines.
plat::DialogButton escapeButtonOf(unsigned buttons) {
    for (plat::DialogButton b : {plat::btnCancel, plat::btnNo, plat::btnAbort, plat::btnOk}) {
        if (buttons & b) return b;
    }
    return plat::btnNone;
}

// Room the window manager's caption takes beside the title: the window's icon and its buttons.
constexpr int kCaptionChrome = 120;

// The marks that keep a path whole on screen: joiners, and break opportunities after separators.
QString withoutLayoutMarks(QString text) { return text.remove(QChar(0x2060)).remove(QChar(0x200B)); }

}  // namespace

QString buttonCaption(plat::DialogButton button) {
    switch (button) {
    case plat::btnOk: return QStringLiteral("OK");
    case plat::btnYes: return QStringLiteral("&Áno");
    case plat::btnNo: return QStringLiteral("&Nie");
    case plat::btnAbort: return QStringLiteral("&Prerušiť");
    case plat::btnRetry: return QStringLiteral("&Opakovať");
    case plat::btnCancel: return QStringLiteral("&Zrušiť");
    case plat::btnNone: break;
    }
    return QString();
}

QString displayText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return keepPathsWhole(s, windowFont());
}

QString keepPathsWhole(const QString& text, const QFont& font) {
    // A Windows path: a drive and its components up to the next blank.
    static const QRegularExpression path(QStringLiteral("[A-Za-z]:\\\\[^\\s]*"));
    const QFontMetrics fm(font);
    QString out;
    qsizetype done = 0;
    for (auto it = path.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(done, m.capturedStart() - done);
        const QString p = m.captured();
        const bool fitsALine = fm.horizontalAdvance(p) <= kWidestPathLine;
        for (qsizetype i = 0; i < p.size(); ++i) {
            out += p[i];
            if (i + 1 == p.size()) break;
            // No break inside the path; one that does not fit a line may break after a separator.
            out += !fitsALine && p[i] == QLatin1Char('\\') ? QChar(0x200B) : QChar(0x2060);
        }
        done = m.capturedEnd();
    }
    out += text.mid(done);
    return out;
}

QLabel* messageLabel(const QMessageBox& box) { return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); }

void fitTextAndTitle(QMessageBox& box) {
    if (QLabel* label = messageLabel(box)) {
        // A label that lets the mouse select its text draws it through a text document clipped
        // to the lines' boxes, which cuts the accents of capitals on the first line (the ink of
        // Ú, Š and Ľ rises above the window font's ascent). Drawn as a plain label, the text may
        // reach into margins made for exactly that ink.
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setContentsMargins(inkOverhang(label->font()) + QMargins(0, 1, 0, 1));
        // The box is laid out for its text only; a short text ("Operácia je spustená!") would
        // leave the title no room in the caption.
        QFont captionFont = QApplication::font();
        captionFont.setBold(true);
        const int titleWidth = QFontMetrics(captionFont).horizontalAdvance(box.windowTitle()) + kCaptionChrome;
        const int wanted = titleWidth - (box.sizeHint().width() - label->sizeHint().width());
        if (wanted > label->sizeHint().width()) label->setMinimumWidth(wanted);
    }
}

plat::DialogButton execMessageBox(const plat::DialogRequest& request) {
    unsigned buttons = request.buttons ? request.buttons : unsigned(plat::btnOk);
    QMessageBox box;
    box.setProperty(kMessageBoxProperty, true);
    box.setFont(windowFont());
    box.setIcon(iconOf(request.kind));
    const std::string title = request.kind == plat::DialogKind::Plain && !request.title.empty()
                                  ? request.title
                                  : plat::dialogTitle(request.kind);
    box.setWindowTitle(QString::fromStdString(title));
    box.setText(displayText(request.text));
    box.setTextFormat(Qt::PlainText);
    fitTextAndTitle(box);
    // Ctrl+C copies the dialog's title, text and buttons, as the platform's message boxes do;
    // the text leaves without the layout marks: a pasted path must name the file the dialog
    // names.
    QObject::connect(new QShortcut(QKeySequence::Copy, &box), &QShortcut::activated, &box, [&box] {
        const QString rule = QStringLiteral("---------------------------\n");
        QStringList captions;
        for (QAbstractButton* b : box.buttons()) captions << QString(b->text()).remove(QLatin1Char('&'));
        QGuiApplication::clipboard()->setText(rule + box.windowTitle() + QLatin1Char('\n') + rule +
                                              withoutLayoutMarks(box.text()) + QLatin1Char('\n') + rule +
                                              captions.join(QStringLiteral("   ")) + QLatin1Char('\n') + rule);
    });
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, &box, [clipboard] {
        const QString copied = clipboard->text();
        const QString clean = withoutLayoutMarks(copied);
        if (clean != copied) clipboard->setText(clean);
    });

    std::map<QAbstractButton*, plat::DialogButton> answers;
    const plat::DialogButton defaultAnswer = plat::defaultButton(buttons);
    const plat::DialogButton escapeAnswer = escapeButtonOf(buttons);
    for (plat::DialogButton b : kButtonOrder) {
        if (!(buttons & b)) continue;
        QPushButton* pb = box.addButton(buttonCaption(b), QMessageBox::ActionRole);
        answers[pb] = b;
        if (b == defaultAnswer) box.setDefaultButton(pb);
        if (b == escapeAnswer) box.setEscapeButton(pb);
    }
    box.exec();
    auto it = answers.find(box.clickedButton());
    return it != answers.end() ? it->second : escapeAnswer;
}

void installDialogs() {
    plat::setDialogHandler([](const plat::DialogRequest& asked) {
        // The engine's words and host paths reach a person in Slovak and in Windows form.
        plat::DialogRequest request = asked;
        request.text = fPersonText(asked.text);
        if (plat::unattendedDialogs()) return plat::unattendedAnswer(request);
        plat::DialogButton answer = plat::btnNone;
        plat::runOnGuiThread([&] { answer = execMessageBox(request); });
        return answer;
    });
}

}  // namespace gui
