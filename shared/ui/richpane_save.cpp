// The view's save operations: the widget-free saver works on the view's
// items, style, background and events, and keeps its run state in the
// view's fields. GetNextFileName and SavePicture go through the view, so a
// descendant may replace them.
#include "richpane.h"
#include "richsave.h"
#include "rpstyle.h"

namespace kv {

namespace {

// Lives for one save call. The constructor copies the view's ImagesPrefix, ImageCounter and
// SaveOptions into the saver's fields, and the destructor writes them back, so this run state
// carries over between saves.
class PaneSaver final : public TRPSaver {
 public:
  explicit PaneSaver(TRichPane& Pane) : pane_(Pane) { load(); }
  ~PaneSaver() override { store(); }

  AnsiString GetNextFileName(const AnsiString& Path) override {
    // The fields are written back before the view's possibly overridden method runs, and reloaded
    // after it. The view's default makes a saver of its own that loads them, runs the base, and
    // stores whatever it leaves, which this saver then picks up.
    store();
    AnsiString r = pane_.GetNextFileName(Path);
    load();
    return r;
  }
  AnsiString SavePicture(TRPSaveFormat SaveFormat, const AnsiString& Path, const QImage& Graphic) override {
    store();
    AnsiString r = pane_.SavePicture(SaveFormat, Path, Graphic);
    load();
    return r;
  }
  // These reach TRPSaver's own implementations, skipping the overrides that call back into the
  // view. The view's defaults use them, so they cannot loop back into themselves.
  AnsiString BaseNextFileName(const AnsiString& Path) { return TRPSaver::GetNextFileName(Path); }
  AnsiString BaseSavePicture(TRPSaveFormat SaveFormat, const AnsiString& Path, const QImage& Graphic) {
    return TRPSaver::SavePicture(SaveFormat, Path, Graphic);
  }

 protected:
  TRPSaveContext SaveContext() override {
    TRPSaveContext c;
    c.Document = &pane_;
    c.Style = pane_.Style();
    c.BackgroundBitmap = pane_.BackgroundBitmap;
    c.BackgroundStyle = pane_.BackgroundStyle;
    TRichPane* pane = &pane_;
    // A callback is set only if the view has a handler now. Each one checks the handler again when
    // it runs, since it may be cleared during the save.
    if (pane_.OnSaveComponentToFile)
      c.SaveComponentToFile = [pane](const AnsiString& Path, QObject* SaveMe, TRPSaveFormat f,
                                     AnsiString& Out) {
        if (pane->OnSaveComponentToFile) pane->OnSaveComponentToFile(pane, Path, SaveMe, f, Out);
      };
    if (pane_.OnURLNeeded)
      c.URLNeeded = [pane](std::int32_t id, AnsiString& url) {
        if (pane->OnURLNeeded) pane->OnURLNeeded(pane, id, url);
      };
    return c;
  }

 private:
  void load() {
    ImagesPrefix = pane_.ImagesPrefix;
    ImageCounter = pane_.ImageCounter;
    SaveOptions = pane_.SaveOptions;
  }
  void store() {
    pane_.ImagesPrefix = ImagesPrefix;
    pane_.ImageCounter = ImageCounter;
    pane_.SaveOptions = SaveOptions;
  }

  TRichPane& pane_;
};

}  // namespace

bool TRichPane::SaveText(const AnsiString& FileName, int LineWidth) {
  // The temporary saver is destroyed at the end of the statement, which writes the run state back
  // to the view after SaveText returns.
  return PaneSaver(*this).SaveText(FileName, LineWidth);
}

bool TRichPane::SaveHTML(const AnsiString& FileName, const AnsiString& Title, const AnsiString& ImagesPrefix_,
                         TRPSaveOptions Options) {
  return PaneSaver(*this).SaveHTML(FileName, Title, ImagesPrefix_, Options);
}

AnsiString TRichPane::GetNextFileName(const AnsiString& Path) {
  return PaneSaver(*this).BaseNextFileName(Path);
}

AnsiString TRichPane::SavePicture(TRPSaveFormat SaveFormat, const AnsiString& Path, const QImage& Graphic) {
  return PaneSaver(*this).BaseSavePicture(SaveFormat, Path, Graphic);
}

}  // namespace kv
