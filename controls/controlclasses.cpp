/*
 * Gives the component model a Qt meta-object and a creating function for the library's streamable
 * classes, so that they can be made by name. Widgets go through RegisterWidgetClass, whose
 * function casts the owner to QWidget. Since that function calls new on the class itself, the full
 * declaration of each such class has to be included here.
 */
#include "controls/controlclasses.h"

#include "controls/commonctrls.h"
#include "controls/flatcontrols.h"
#include "controls/flatinit.h"
#include "controls/flatlistbox.h"
#include "controls/flatlists.h"
#include "controls/flatscrollbar.h"
#include "controls/flatvalues.h"
#include "controls/forms.h"
#include "controls/htmlviewer.h"
#include "controls/imagelist.h"
#include "controls/indexes.h"
#include "controls/levelsview.h"
#include "controls/menus.h"
#include "controls/numsystems.h"
#include "controls/textgrid.h"
#include "controls/toolwindows.h"
#include "core/components/componentmodel.h"
#include "core/components/language.h"

using core::RegisterComponentClass;

namespace controls {

void RegisterControlClasses() {
  RegisterWidgetClass<CFlatDock>();
  RegisterWidgetClass<CFlatToolWindow>();
  RegisterWidgetClass<CFlatButtons>();
  RegisterWidgetClass<CFlatCheckBox>();
  RegisterWidgetClass<CFlatEdit>();
  RegisterWidgetClass<CForm>();
  RegisterWidgetClass<CMainMenu>();
  RegisterWidgetClass<CIndexView>();
  RegisterWidgetClass<CFlatTreeView>();
  RegisterWidgetClass<CFolderIndex>();
  RegisterWidgetClass<CFileIndex>();
  RegisterWidgetClass<CDirMenuItem>();
  RegisterWidgetClass<CHTMLViewer>();
  RegisterWidgetClass<CTabSheet>();
  RegisterWidgetClass<CPageControl>();
  RegisterWidgetClass<CGroupBox>();
  RegisterWidgetClass<CCheckBox>();
  RegisterWidgetClass<CButton>();
  RegisterWidgetClass<CTrackBar>();
  RegisterComponentClass<CImageList>();
  RegisterWidgetClass<CFlatText>();
  RegisterWidgetClass<CFlatScrollBar>();
  RegisterWidgetClass<CFlatListBox>();
  RegisterWidgetClass<CFlatSimpleListBox>();
  RegisterWidgetClass<CFlatSimpleListView>();
  RegisterWidgetClass<CFlatSeparator>();
  RegisterWidgetClass<CFlatLevelsView>();
  RegisterWidgetClass<CFlatValues>();
  RegisterWidgetClass<CNumSystems>();
  // This class is created with the owner as it comes, widget or not. The function of
  // RegisterWidgetClass would turn an owner that is not a widget into null, so it gets its own.
  RegisterComponentClass(&CFlatSystemObject::staticMetaObject,
                         [](QObject* owner) -> QObject* { return new CFlatSystemObject(owner); });
}

}  // namespace controls
