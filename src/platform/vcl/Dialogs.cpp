/*
 * Turns the VCL-style dialog calls into Qt dialogs. Each request goes through Current(): the
 * IDialogs installed with SetDialogs, or a built-in QtDialogs when none is installed. QtDialogs
 * maps the button flags onto QMessageBox buttons and back to modal results. For file dialogs it
 * converts the "description|pattern" filter, names the side-panel folders and widens the columns
 * before the dialog runs. TOpenDialog::Execute copies its fields into a request and reads the
 * chosen name back out.
 */
#include "platform/vcl/Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QListView>
#include <QMessageBox>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace vcl {
namespace {

// One row per button flag: the flag, the Qt button it adds, and the modal result reported when
// that Qt button is chosen.
struct ButtonMap {
  TMsgDlgBtn button;
  QMessageBox::StandardButton qt;
  int result;
};
constexpr std::array<ButtonMap, 7> kButtons{{
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
}};

// mtCustom shows no icon.
QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case TMsgDlgType::mtError:
      return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
      return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
      return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

// mtCustom has an empty title; MessageDlg then logs it as "Message".
const char* TitleOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return "Warning";
    case TMsgDlgType::mtError:
      return "Error";
    case TMsgDlgType::mtInformation:
      return "Information";
    case TMsgDlgType::mtConfirmation:
      return "Confirm";
    case TMsgDlgType::mtCustom:
      break;
  }
  return "";
}

// "Settings (*.fdn)|*.fdn|All|*" -> "Settings (*.fdn) (*.fdn);;All (*)"
QString QtFilterOf(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList entries;
  // Parts are read in pairs, so a trailing description with no pattern is dropped. Semicolons
  // become spaces: "A|*.a;*.b" gives "A (*.a *.b)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    entries << parts[i] + " (" + patterns + ")";
  }
  return entries.join(";;");
}

// The side panel holds the initial folder and the places, each under its
// name: two folders both called "Presets" are told apart.
void NamePlaces(QFileDialog& dialog, const TFileDialogRequest& request) {
  // Row 0 of the side panel is InitialDir; Places follow it in their own order.
  std::vector<TPlace> places{{request.InitialDirName, request.InitialDir}};
  places.insert(places.end(), request.Places.begin(), request.Places.end());
  QList<QUrl> urls;
  for (const TPlace& place : places)
    urls.append(QUrl::fromLocalFile(QString::fromStdString(place.Path)));
  dialog.setSidebarUrls(urls);
  // Renaming needs the side panel's list, a child widget named "sidebar"; when no such child or
  // model exists, the URLs stay set but keep the folders' own names.
  auto* sidebar = dialog.findChild<QListView*>("sidebar");
  if (sidebar == nullptr || sidebar->model() == nullptr) return;
  QAbstractItemModel& model = *sidebar->model();
  // Row i is taken to be places[i]. Rows beyond the places are left alone, and an empty Name keeps
  // that folder's own name.
  for (int row = 0; row < model.rowCount() && row < int(places.size()); ++row) {
    if (!places[std::size_t(row)].Name.empty()) {
      model.setData(model.index(row, 0), QString::fromStdString(places[std::size_t(row)].Name),
                    Qt::DisplayRole);
    }
  }
}

// The side panel as wide as its longest name, and the file list's name
// column as wide as the longest name in it: nothing is cut short.
void WidenColumns(QFileDialog& dialog) {
  auto* sidebar = dialog.findChild<QListView*>("sidebar");
  auto* splitter = dialog.findChild<QSplitter*>("splitter");
  if (sidebar != nullptr && splitter != nullptr && splitter->count() == 2) {
    // Width of the longest entry plus frame, icon, spacing and a 24-pixel margin. With a 100-pixel
    // hint, 1-pixel frame, 16-pixel icon and no spacing, that is 142.
    const int needed = sidebar->sizeHintForColumn(0) + sidebar->frameWidth() * 2 +
                       sidebar->iconSize().width() + 2 * sidebar->spacing() + 24;
    const QList<int> sizes = splitter->sizes();
    // With sizes 100 and 500 and 142 needed, the sizes become 142 and 458. The file pane is never
    // shrunk below 200 this way.
    if (sizes[0] < needed)
      splitter->setSizes({needed, std::max(sizes[1] - (needed - sizes[0]), 200)});
    sidebar->setMinimumWidth(needed);
  }
  if (auto* list = dialog.findChild<QTreeView*>("treeView")) {
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  }
}

class QtDialogs : public IDialogs {
 public:
  int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override {
    QMessageBox box(IconOf(type), TitleOf(type), QString::fromStdString(text));
    for (const ButtonMap& b : kButtons)
      if (buttons & b.button) box.addButton(b.qt);
    // When no flag matched, an OK button is added so the box can still be closed.
    if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
    const int chosen = box.exec();
    for (const ButtonMap& b : kButtons)
      if (chosen == b.qt) return b.result;
    // A result that no table row maps falls back to mrCancel.
    return mrCancel;
  }

  bool ExecuteFileDialog(TFileDialogRequest& request) override {
    QFileDialog dialog(nullptr, QString::fromStdString(request.Title),
                       QString::fromStdString(request.InitialDir), QtFilterOf(request.Filter));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExt));
    if (!request.Places.empty() || !request.InitialDirName.empty()) NamePlaces(dialog, request);
    WidenColumns(dialog);
    const QString name = QString::fromStdString(request.FileName);
    // A name holding a wildcard is a pattern, not a file, so it is not preselected.
    if (!name.isEmpty() && !name.contains('*')) dialog.selectFile(name);
    // On cancel, request.FileName keeps its old value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    request.FileName = dialog.selectedFiles().first().toStdString();
    return true;
  }
};

// The installed dialogs; null means the built-in Qt ones are used.
IDialogs*& Installed() {
  static IDialogs* installed = nullptr;
  return installed;
}

IDialogs& Current() {
  static QtDialogs qt_dialogs;
  return Installed() ? *Installed() : qt_dialogs;
}

}  // namespace

IDialogs* SetDialogs(IDialogs* dialogs) {
  // Answers the previous installed pointer, which is null when the Qt dialogs were in use.
  return std::exchange(Installed(), dialogs);
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  const char* title = TitleOf(type);
  // Every message is echoed to standard error before it is shown, whichever dialogs are installed.
  std::fprintf(stderr, "%s: %s\n", *title ? title : "Message", text.c_str());
  return Current().MessageDlg(text, type, buttons);
}

bool TOpenDialog::Execute() {
  // Fields are listed in TFileDialogRequest's declaration order.
  TFileDialogRequest request{IsSave(),   Title,    Filter, DefaultExt,
                             InitialDir, FileName, Places, InitialDirName};
  if (!Current().ExecuteFileDialog(request)) return false;
  std::string chosen = request.FileName;
  // Only a name with no suffix after its last dot gets DefaultExt: "song" becomes "song.fdn" with
  // DefaultExt "fdn", while "song.txt" stays as it is.
  if (!DefaultExt.empty() && !chosen.empty() &&
      QFileInfo(QString::fromStdString(chosen)).suffix().isEmpty())
    chosen += "." + DefaultExt;
  FileName = chosen;
  return true;
}

}  // namespace vcl
