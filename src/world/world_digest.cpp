// The simulation-state digest. Saved fields come from each class's property list, so a new
// property is covered without an edit here; the unsaved fields that steer the game (timers'
// running state, references, the player's hold pose, corpse frames) are listed by class.
#include "world/world_digest.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/random.h"
#include "world/arena.h"
#include "world/camera.h"
#include "world/scenery.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/zombies.h"

void Fnv1a::bytes(const void* data, std::size_t count)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        value ^= p[i];
        value *= 0x100000001b3ull;
    }
}

void Fnv1a::u64(std::uint64_t v)
{
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    bytes(b, 8);
}

void Fnv1a::i32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
    bytes(b, 4);
}

void Fnv1a::f64(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
}

namespace {

// Where each live object sits: its group and index. References are digested as that pair, so
// the digest does not depend on addresses; an object outside the world reads as (-1, -1).
using Places = std::unordered_map<const Object*, std::pair<std::int32_t, std::int32_t>>;

struct Digester {
    Fnv1a& h;
    const Places& places;

    void operator()(bool v) const { h.boolean(v); }
    void operator()(std::int32_t v) const { h.i32(v); }
    void operator()(double v) const { h.f64(v); }
    void operator()(Vec2 v) const
    {
        h.f64(v.x);
        h.f64(v.y);
    }
    // The whole countdown, not only the saved duration: a running timer steers the game.
    void operator()(const Timer& t) const
    {
        h.f64(t.duration);
        h.boolean(t.running);
        h.f64(t.elapsed);
    }
    void operator()(const std::string& s) const
    {
        h.u64(s.size());
        h.bytes(s.data(), s.size());
    }

    // The property-list visitor: every saved field except the walk animation, which only
    // drawing advances.
    template <class Field>
    void operator()(std::string_view key, const Field& field) const
    {
        if (key == "walkAnimation") return;
        (*this)(field);
    }

    void reference(const Object* object) const
    {
        auto found = object ? places.find(object) : places.end();
        if (found == places.end()) {
            h.i32(-1);
            h.i32(-1);
        } else {
            h.i32(found->second.first);
            h.i32(found->second.second);
        }
    }

    // The fields of one object, base class first, as its class declares them.
    void object(const Object& o) const
    {
        const TypeId t = o.typeId();
        h.i32(typeIndex(t));
        Object::properties(o, *this);
        if (isKindOf(t, TypeId::Drawable)) {
            const auto& d = static_cast<const Drawable&>(o);
            (*this)(d.imageKey);
            Drawable::properties(d, *this);
        }
        if (isKindOf(t, TypeId::Movable)) Movable::properties(static_cast<const Movable&>(o), *this);
        if (isKindOf(t, TypeId::Weapon)) Weapon::properties(static_cast<const Weapon&>(o), *this);
        if (isKindOf(t, TypeId::RangedWeapon))
            RangedWeapon::properties(static_cast<const RangedWeapon&>(o), *this);
        if (isKindOf(t, TypeId::Walker)) Walker::properties(static_cast<const Walker&>(o), *this);
        switch (t) {
        case TypeId::Projectile: {
            const auto& p = static_cast<const Projectile&>(o);
            (*this)(p.groundY);
            (*this)(p.damage);
            (*this)(p.spinAngle);
            break;
        }
        case TypeId::Zombie: {
            const auto& z = static_cast<const Zombie&>(o);
            Zombie::properties(z, *this);
            (*this)(z.attackPrimed);
            break;
        }
        case TypeId::ZombieDead: {
            const auto& c = static_cast<const ZombieDead&>(o);
            (*this)(c.frameRate);
            (*this)(c.frameTime);
            break;
        }
        case TypeId::Player: {
            const auto& p = static_cast<const Player&>(o);
            // The held weapon is out of the world and belongs to the player: its whole state.
            h.boolean(p.heldWeapon != nullptr);
            if (p.heldWeapon) object(*p.heldWeapon);
            (*this)(p.handPosition);
            (*this)(p.weaponAngle);
            (*this)(p.weaponPoint);
            break;
        }
        case TypeId::Camera: {
            const auto& c = static_cast<const Camera&>(o);
            Camera::properties(c, *this);
            reference(c.target);
            break;
        }
        case TypeId::Arena: {
            const auto& a = static_cast<const Arena&>(o);
            Arena::properties(a, *this);
            (*this)(a.active);
            // The script by its number among the built-in ones (-1: none).
            std::int32_t script = -1;
            for (std::size_t i = 0; i < std::size(waveScripts); ++i) {
                if (!a.waveScript.empty() && a.waveScript.data() == waveScripts[i].data())
                    script = std::int32_t(i);
            }
            h.i32(script);
            h.u64(a.waveScript.size());
            h.u64(a.spawnPoints.size());
            for (const SpawnPoint* s : a.spawnPoints) reference(s);
            h.u64(a.zombies.size());
            for (const Zombie* z : a.zombies) reference(z);
            break;
        }
        case TypeId::ResortSign: {
            const auto& s = static_cast<const ResortSign&>(o);
            (*this)(s.signTime);
            (*this)(s.tiltFrom);
            (*this)(s.tiltTo);
            (*this)(s.tipStart);
            (*this)(s.tipEnd);
            break;
        }
        default:
            break;
        }
    }
};

} // namespace

std::uint64_t worldDigest(const WorldRegistry& registry)
{
    Places places;
    for (std::int32_t t = 0; t < typeCount; ++t) {
        const auto& group = registry.objectsByType[t];
        for (std::size_t i = 0; i < group.size(); ++i) places[group[i].get()] = {t, std::int32_t(i)};
    }
    Fnv1a h;
    const Digester digester{h, places};
    forEachObject(registry, [&](const Object& o) { digester.object(o); });
    h.u64(randomState);
    return h.value;
}

std::string digestHex(std::uint64_t digest)
{
    static const char hex[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, digest >>= 4) text[i] = hex[digest & 0xf];
    return text;
}
