#pragma once
// The mouse in the drawing area: creating elements with the drawing tools, selecting, dragging
// handles, moving elements, panning, and the editing commands.

#include "drawing/render.h"
#include "model/document.h"
#include "model/services.h"

#include <functional>
#include <string>
#include <vector>

namespace pm {

enum class Tool {
    None,
    Zeiger,
    Hand,
    Dimension,
    Strecke,
    Polygon,
    Rect,
    Circle,
    Schraeg,
    Massstab,
    Text,
    Winkel, // angle: the vertex, then the ends of both arms
    Anzahl  // count: a numbered marker per press, the right button ends the group
};
enum class MouseButton { Left, Middle, Right };

bool isDrawingTool(Tool t);
bool isLineTool(Tool t);
// The name of the step that creating an element with the tool makes, as the history keeps it.
std::u16string_view creationText(Tool t);

// One entry of a context menu.
struct MenuChoice {
    std::u16string text; // the program's German text; the window translates it
    bool enabled = true;
};

// What the mouse handling needs from the window around it.
class InteractionHost {
public:
    virtual ~InteractionHost() = default;
    virtual View view() const = 0;
    virtual Tool tool() const = 0;
    // Puts a tool button down without running its click handler.
    virtual void setToolDown(Tool t) = 0;
    virtual bool askLabelOption() const = 0; // "Bezeichnung für Elemente gleich mit abfragen"
    virtual bool pointerOption() const = 0;  // "Nach Messung wieder den Zeiger auswählen"
    virtual void fullRepaint() = 0;          // the full repaint, presented
    // Renders the scene into the off-screen bitmap without presenting it, lets `draw` add to it,
    // then presents it in one piece.
    virtual void preview(const std::function<void(Canvas&, const RenderContext&)>& draw) = 0;
    // Sets both scroll positions (clamped), then repaints once.
    virtual void setScroll(int h, int v) = 0;
    // A text's extent in the label font scaled to the zoom.
    virtual TextSize labelExtent(std::u16string_view text) = 0;
    virtual void numerisch() = 0;              // the numeric scale dialog
    virtual std::u16string beschriftung() = 0; // message 7, translated
    // Shows a context menu at window position (X, Y) and returns; `chosen` is called with the
    // index of the entry the user picks, if any.
    virtual void contextMenu(const std::vector<MenuChoice>& items, int X, int Y,
                             std::function<void(int)> chosen) = 0;
};

// The point hit test: (x, y) is the mouse's view position, (px, py) a picture point.
bool clickonpunkt(int x, int y, double px, double py, int z);
bool ClickOnline(float x1, float y1, float x2, float y2, float px, float py, float t);
bool clickinbox(int x, int y, int left, int top, int right, int bottom);

class Interaction {
public:
    Interaction(Document& doc, InteractionHost& host, DialogService& dialogs,
                const KeyboardState& keys);
    ~Interaction();
    Interaction(const Interaction&) = delete;
    Interaction& operator=(const Interaction&) = delete;

    void PaintBox1MouseDown(MouseButton button, int X, int Y);
    // `buttonHeld` false: no mouse button is down any more (its release went to a dialog or
    // another window), so a move, pan or handle drag ends here as a release would.
    void PaintBox1MouseMove(int X, int Y, bool buttonHeld = true);
    void PaintBox1MouseUp(MouseButton button, int X, int Y);
    // Escape: the element in progress is removed and creation ends; nothing else changes.
    void cancelCreation();
    // Ends a move, a pan or a handle drag as a release where the mouse was last seen would: a
    // dialog is about to take the mouse, and the release with it.
    void endGestures();

    void Lschen1Click();
    void Kopieren1Click();
    void Einfgen1Click();
    void Beschreibungbearbeiten1Click();
    void Bezeichnungeingeben();
    // Ends what the mouse is doing before the document changes under it (undo, redo): a move
    // is dropped, a drag is kept as a step, an element in progress is taken away.
    void cancelAction();

    // Whether the outline of element i passes within 5 window pixels of (X, Y).
    bool hitsOutline(int i, int X, int Y);
    // The pointer's context menu on the element under (X, Y): insert or delete a point, edit
    // the label, delete the element. Nothing happens where there is no element.
    void contextMenu(int X, int Y);

    // Creation state.
    bool inlinie = false;
    int lastnr = 0;
    double startx = 0, starty = 0, endx = 0, endy = 0, tempx = 0, tempy = 0;
    // Pointer and hand state.
    bool dragpoint = false;
    double dragx = 0, dragy = 0, sx = 0, sy = 0;
    bool inmove = false;
    int movex = 0, movey = 0, moveobj = 0;
    bool inhand = false;
    int dragxx = 0, dragyy = 0, ooffx = 0, ooffy = 0;

private:
    Pt picture(int X, int Y) const;
    void snap(int X, int Y, double& x, double& y) const;
    void squareConstraint(double& x, double& y) const;
    void lineConstraint(Tool t, double& x, double& y) const;
    Telemente* last();
    void continuationClick(Tool t, int X, int Y);
    void rightClick();
    void textClick(int X, int Y);
    void pointerPress(int X, int Y);
    void pointerOption();
    void moveShift(Telemente& e, double dx, double dy);
    void endMoveAndDrag();
    // The element in progress (created by the second click), or null when only the first
    // point is set or the element has left the list meanwhile.
    Telemente* inProgress();
    void endGestures(int X, int Y);
    void closeOrDropPolygonInProgress();
    // The angle and the count (interaction_kinds.cpp).
    void countClick(int X, int Y);
    void anglePreview(int X, int Y);
    // What the context menu's entry `chosen` does to the element whose vertex array is `id`.
    void contextChoice(const TDynaArray* id, int vertex, int edge, Pt at, int chosen);
    // A press with another tool ends an angle or a count in progress, and a press with the
    // angle or count tool ends any other element in progress, before it acts.
    void endCreationOfOtherKind(Tool t);
    void startPan(int X, int Y);

    // The vertex array of the element in progress: it identifies the record however the list
    // changes around it.
    const TDynaArray* progressVert_ = nullptr;
    int lastX_ = 0, lastY_ = 0; // where the last mouse move was seen
    Document& doc_;
    InteractionHost& host_;
    DialogService& dialogs_;
    const KeyboardState& keys_;
};

} // namespace pm
