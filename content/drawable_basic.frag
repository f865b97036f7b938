#version 450 core
// Sprite colour: the texel with gamma, gain, saturation and tint; transparent texels are
// discarded (blending is off); the loading glass shows empty above its fill line.
// The renderer also builds this file with switches defined, for the sprites that allow them;
// each gives the same colours with less work per pixel (a software rasterizer feels it):
//   SPRITE_LINEAR_COLOUR  gamma and saturation are 1, so the colour is the texel times the
//                         gain and the tint; never used for the loading glass.
//   SPRITE_OPAQUE         every texel of the texture is opaque: no alpha test, and without a
//                         discard the depth test can also write before the colour is shaded.
#include "sprite_common.glsl"

layout(binding = 0) uniform sampler2D uTexture;
uniform vec3 uGammaGainSaturation;
uniform vec3 uTint;

in vec2 vTexCoord;
in vec2 vQuadCoord;
out vec4 fragColour;

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
const vec3 kEmptyGlass = vec3(0.82, 0.9, 1.0);
// The band of the glass picture that holds the drink, as fractions of its height from the
// bottom: the fill line runs from the bottom of the drink (progress 0) to its top (1).
const float kDrinkBottom = 0.21;
const float kDrinkTop = 0.69;

void main()
{
    vec4 texel = texture(uTexture, vTexCoord);
#ifndef SPRITE_OPAQUE
    if (texel.a < 0.5) discard;  // BC1 alpha is one bit
    // BC1 decodes transparent texels as black, so filtering across an edge blends black in
    // with the alpha: dividing by alpha takes it out again, and edges keep their colour.
    texel.rgb /= texel.a;
#endif

#ifdef SPRITE_LINEAR_COLOUR
    vec3 colour = texel.rgb * uGammaGainSaturation.y * uTint;
#else
    float gamma = max(uGammaGainSaturation.x, 1e-4);
    vec3 colour = pow(max(texel.rgb, vec3(0.0)), vec3(1.0 / gamma));  // gamma > 1 lightens
    colour *= uGammaGainSaturation.y;
    colour = mix(vec3(dot(colour, kLuma)), colour, uGammaGainSaturation.z);
    colour *= uTint;

    // Above the fill line the glass holds nothing: a pale, colourless picture of it.
    if (spriteMode() == kModeGlass &&
        vQuadCoord.y > mix(kDrinkBottom, kDrinkTop, clamp(zOffset, 0.0, 1.0)))
        colour = mix(vec3(dot(colour, kLuma)), kEmptyGlass, 0.7);
#endif

    fragColour = vec4(colour, 1.0);
}
