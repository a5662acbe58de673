// Framing: a model of any size and place is brought to the middle of the view at the size of the
// samples (a bounding sphere of FRAMED_RADIUS world units around the origin) by the uniform scale
// and centring of the model-view set-up, so the near plane at 50 and the fog from 100 to 800 keep
// their meaning whatever the model's units.
#pragma once

#include "geometry/visibility.h"
#include "scene/scene.h"

// The framed model's bounding sphere: at the start-up eye distance of 320 it fills a little less
// than the 480-pixel height (320 x 0.6 = 192 would touch the top and bottom).
constexpr float FRAMED_RADIUS = 160.0f;

struct BoundingSphere {
    Vec3 center;
    float radius; // 0 for a single point; negative when the model has no finite vertex
};

// The sphere around the axis-aligned box of the model's finite vertices (vertices whose
// coordinates are not finite are left out), in model space.
BoundingSphere ModelBoundingSphere();

// Sets frameCenter and frameScale for the model in the scene and puts the eye, the model offset
// and the camera back to their start-up values; the model's turn stays. A model without a finite
// vertex is left unframed; a model of one point is centred at scale 1.
void FrameModel();

// Back to no framing (scale 1, centre at the origin).
void ClearFraming();

// The eye's start-up z, in world units.
constexpr float START_EYE_Z = -320.0f;
// One wheel notch moves the eye this fraction of its distance to the point the model turns about
// (the origin of the view, the model's centre once framed).
constexpr double WHEEL_ZOOM_FRACTION = 0.1;
// Farthest the wheel takes the eye from that point.
constexpr float WHEEL_FARTHEST = 100000.0f;

// The eye's z after a number of whole wheel notches (positive: nearer, negative: farther). Each
// notch is computed in double and rounded to float, as the eye is kept. Nearer never brings the
// eye closer than the near plane; an eye already closer (a right drag can put it there) stays
// where it is when going nearer and steps back by the near plane's notch when going farther.
float WheelZoomViewZ(float eyeZ, int notches);

// Rotation, eye, model offset, camera and framing back to their start-up values.
void ResetView();

// Pan: the software projection's focal length is 320 pixels for a view 480 rows high, so a point
// at eye depth z moves one pixel on screen when the eye moves sideways by z / focal world units.
constexpr float PAN_FOCAL_PER_ROW = 320.0f / 480.0f;

// World units the eye moves per pixel of a pan drag in a view viewRows pixels high (at least 1),
// so the point under the cursor at the depth of the point the model turns about (the framed
// model's centre, at the model offset: offsetZ - viewZ) stays under the cursor. The depth is kept
// at least NEAR_PLANE_Z, so an eye at or past the model still pans. The camera's own turn is not
// looked at (it is none unless a command line set one).
float PanWorldPerPixel(int viewRows);

// The eye after a pan drag of dragX, dragY pixels (right and down positive) from an eye at
// (fromX, fromY): the picture follows the cursor. Sets viewX and viewY.
void PanEye(float fromX, float fromY, int dragX, int dragY, float worldPerPixel);
