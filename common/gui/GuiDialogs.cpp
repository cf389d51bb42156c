#include "gui/GuiDialogs.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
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
    // Text selected in the dialog and copied leaves without the layout marks: a pasted path must
    // name the file the dialog names.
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
