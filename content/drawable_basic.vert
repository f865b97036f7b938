#version 450 core
// The sprite quad, made from the vertex index alone (no vertex data): corners, pivot,
// rotation, mirroring by texture coordinates, and the depth that orders sprites.
#include "sprite_common.glsl"

uniform vec4 uDestMinAndSize;  // quad min corner relative to the pivot point, and its size
uniform vec4 uPosCosSin;       // pivot position, cosine and sine of the turn
uniform mat4 uViewProjection;

out vec2 vTexCoord;
out vec2 vQuadCoord;           // 0..1 across the quad, y upwards, unmirrored

// Depth bands in normalised device z (smaller is nearer): interface sprites in front, then
// standing sprites, then flat ones behind them all. The depth is written as z * w, so it
// survives the perspective divide unchanged and never alters a sprite's size on screen.
const float kInterfaceCentre = -0.8;
const float kInterfaceHalf = 0.15;
const float kStandingHalf = 0.5;
const float kFlatCentre = 0.775;
const float kFlatHalf = 0.2;
// Feet heights are compressed by k / (|k| + scale): monotonic for any height, finest near
// the play area; a 0.01 step stays well above the depth buffer's resolution.
const float kStandingScale = 64.0;

// Maps any value monotonically into (-1, 1).
float squash(float v, float scale) { return v / (abs(v) + scale); }

float spriteDepth(uint mode, float feetY)
{
    if (mode == kModeInterface || mode == kModeGlass) {
        // Larger zOffset is nearer: the background at -0.99 lies behind the logo at 0.1.
        float order = mode == kModeGlass ? 0.0 : zOffset;
        return kInterfaceCentre - kInterfaceHalf * squash(order, 1.0);
    }
    // Lower feet are nearer and zOffset moves a sprite towards the viewer; flat sprites order
    // among themselves by the same rule, all behind the standing ones.
    float key = squash(feetY - zOffset, kStandingScale);
    return mode == kModeFlat ? kFlatCentre + kFlatHalf * key : kStandingHalf * key;
}

void main()
{
    // Strip order (0,0) (1,0) (0,1) (1,1): counter-clockwise, whatever the mirroring.
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vec2 local = uDestMinAndSize.xy + corner * uDestMinAndSize.zw;
    float c = uPosCosSin.z;
    float s = uPosCosSin.w;
    vec2 world = uPosCosSin.xy + vec2(c * local.x - s * local.y, s * local.x + c * local.y);
    vec4 clip = uViewProjection * vec4(world, 0.0, 1.0);
    clip.z = spriteDepth(spriteMode(), uPosCosSin.y) * clip.w;
    gl_Position = clip;

    vQuadCoord = corner;
    vTexCoord = vec2(mirrorX() ? 1.0 - corner.x : corner.x, mirrorY() ? 1.0 - corner.y : corner.y);
}
