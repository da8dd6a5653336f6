// Files dropped on a form through Qt's drop events arrive as WM_DROPFILES,
// with their names asked of the drop, and no drop outlives its message.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "platform/vcl/DropFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclQt.h"

using namespace vcl;

namespace {

// A form that keeps the names of each drop it is given.
class DropForm : public TForm {
 public:
  DropForm() {
    SetBounds(0, 0, 200, 100);
    SetMessageHandler(win::WM_DROPFILES, [this](win::TMessage& m) {
      const HDROP drop = m.WParam;
      std::vector<std::string> names;
      const win::UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
      EXPECT_EQ(win::LPARAM(count), m.LParam);
      for (win::UINT i = 0; i < count; ++i) {
        std::string name(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
        DragQueryFileA(drop, i, name.data(), static_cast<win::UINT>(name.size()));
        name.pop_back();
        names.push_back(name);
      }
      drops.push_back(names);
    });
  }
  std::vector<std::vector<std::string>> drops;
};

// Drags `urls` over the form and drops them, then lets posted messages
// arrive unless told not to; answers whether the form took the drop.
bool Drop(TForm& form, const QList<QUrl>& urls, bool deliver = true) {
  QWidget* widget = WidgetOf(form);
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &enter);
  if (!widget->acceptDrops() || !enter.isAccepted()) return false;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &drop);
  if (deliver) Application().ProcessMessages();
  return drop.isAccepted();
}

TEST(DropFiles, EachDropArrivesWithItsLocalFileNames) {
  Application();
  DropForm form;
  DragAcceptFiles(form, true);
  const struct {
    QList<QUrl> urls;
    bool taken;
    std::vector<std::string> names;
  } cases[] = {
      {{QUrl::fromLocalFile("/tmp/one mixer.fdn")}, true, {"/tmp/one mixer.fdn"}},
      {{QUrl::fromLocalFile("/a.fdn"), QUrl::fromLocalFile("/b.fdn"),
        QUrl::fromLocalFile("/c.bmp")},
       true,
       {"/a.fdn", "/b.fdn", "/c.bmp"}},
      {{QUrl("https://example.org/x.fdn"), QUrl::fromLocalFile("/d.fdn")}, true, {"/d.fdn"}},
      {{QUrl("https://example.org/x.fdn")}, false, {}},
  };
  for (const auto& c : cases) {
    form.drops.clear();
    EXPECT_EQ(Drop(form, c.urls), c.taken);
    if (c.taken) {
      ASSERT_EQ(form.drops.size(), 1u);
      EXPECT_EQ(form.drops[0], c.names);
    } else {
      EXPECT_TRUE(form.drops.empty());
    }
    EXPECT_EQ(PendingDrops(), 0u) << "a drop outlived its message";
  }
}

TEST(DropFiles, FormThatDoesNotAcceptGetsNothing) {
  Application();
  DropForm form;
  DragAcceptFiles(form, true);
  DragAcceptFiles(form, false);
  EXPECT_FALSE(Drop(form, {QUrl::fromLocalFile("/a.fdn")}));
  EXPECT_TRUE(form.drops.empty());
}

TEST(DropFiles, DropIsReleasedWhenNobodyHandlesIt) {
  Application();
  {
    TForm plain;  // accepts but has no handler
    plain.SetBounds(0, 0, 50, 50);
    DragAcceptFiles(plain, true);
    EXPECT_TRUE(Drop(plain, {QUrl::fromLocalFile("/a.fdn")}));
    EXPECT_EQ(PendingDrops(), 0u);
  }
  // The window goes before the message arrives.
  auto* form = new DropForm;
  DragAcceptFiles(*form, true);
  EXPECT_TRUE(Drop(*form, {QUrl::fromLocalFile("/a.fdn")}, false));
  EXPECT_EQ(PendingDrops(), 1u);
  delete form;
  Application().ProcessMessages();
  EXPECT_EQ(PendingDrops(), 0u);
}

TEST(DropFiles, QueriesOfUnknownDropsOrIndexesAnswerZero) {
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(DragQueryFileA(12345, 0xFFFFFFFF, nullptr, 0), 0u);
  EXPECT_EQ(DragQueryFileA(12345, 0, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "xxxxxxx");
  DragFinish(12345);  // harmless
}

}  // namespace
