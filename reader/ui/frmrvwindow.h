/*
 * Joins the document window to the contents pane. TFrmRvWindow is both the window widget and the
 * FDocWindow the pane holds, so each override passes straight through to a TFrmRv field or method,
 * and Form returns the same object as a widget. FFrmRvFactory carries the reader's settings and
 * stamps them on each window it makes. Creation, set-up and events all flow from the pane through
 * this adapter into TFrmRv.
 */
#pragma once
// The document window as the contents pane sees it, and the factory the
// main window hands the pane.
#include "docwindow.h"
#include "frmrv.h"

namespace kv {

// Two bases on one object: the pane's pointer and the widget are different views of it, and Form
// gives the widget view.
class TFrmRvWindow : public TFrmRv, public FDocWindow {
  Q_OBJECT
 public:
  explicit TFrmRvWindow(QWidget* owner) : TFrmRv(owner) {}

  QWidget* Form() override { return this; }
  void SetEncoding(std::int32_t code) override { Encoding = code; }
  void SetLineSpace(std::int32_t lineSpace) override { TFrmRv::SetLineSpace(lineSpace); }
  void SetIcon(const QImage& icon) override;
  void SetStyle(const TRPStyle* style) override { TFrmRv::SetStyle(style); }
  void SetBkBitmap(const QImage* bitmap) override { TFrmRv::SetBkBitmap(bitmap); }
  void SetNode(FNode* node) override { Node = node; }
  void SetFileName(const AnsiString& fileName) override { FileName = fileName; }
  void SetCaption(const AnsiString& caption) override;
  void SetQz(FQzClass* qz, std::int32_t qzHeight, std::int32_t qzWidth) override;
  void SetPicDir(const AnsiString& picDir) override { PicDir = picDir; }
  void SetEvents(FDocWindowEvents events) override;
  void SetMarkText(const AnsiString& mark) override { MarkText = mark; }
  void SetMaxOpen(std::int32_t maxOpen) override { MaxOpen = maxOpen; }
  // Binding the tab also sets the tab's caption from the window title, so SetCaption must come
  // before it.
  void SetTabSheet(TTabSheet* sheet) override { TFrmRv::SetTabSheet(sheet); }
  void SetDictPresent(bool present) override { DictPresent = present; }

  FNode* DocNode() const override { return Node; }
  AnsiString DocFileName() const override { return FileName; }
  AnsiString DocMarkText() const override { return MarkText; }
  TTabSheet* DocTabSheet() const override { return TabSheet; }

  void LoadFile() override { TFrmRv::LoadFile(); }
  void Activate() override { TFrmRv::Activate(); }
  void ReleaseView() override { TFrmRv::ReleaseView(); }
  void UpdateView() override { TFrmRv::UpdateView(); }
  void Close() override { TFrmRv::Close(); }

 private:
  // The pane's handlers as SetEvents received them; the wrappers installed on TFrmRv's callbacks
  // call these with this adapter as the sender.
  FDocWindowEvents Events_;
};

class FFrmRvFactory : public FDocWindowFactory {
 public:
  // The settings every new window renders its pages with.
  const FMyConfig* Config = nullptr;
  // The new window is a child of owner, so it is freed along with it.
  FDocWindow* CreateDocWindow(FTocTree* owner) override;
};

}  // namespace kv
