// Meshes of a car built from its template, and the dents of its deformable meshes.
//
// The body mesh comes from a low-poly body generator (car_body_mesh.cpp) driven by the template's boxes and its
// look (car_body_params.h). The lower body is a subdivided box, shaped by the style: nose and tail pulled in
// (a needle nose on racers), bonnet and boot falling towards the ends, a wedge, chamfered nose and tail, flanks
// drawn in at the sills so the tyres stand out. The cabin is a second shaped box (narrower roof, raked screens),
// or, on open cars, a tub with seats, a low screen or roll hoops. Closed cabins have open windows: painted pillars
// round them, a dark lining inside and tinted glass over them, so the driver (a figure of the game's) shows. Then the style's parts: rear
// wing on struts, ducktail, front wing, bonnet and roof scoops, roll cage, roof rack with a light bar, bull bar,
// side pipes, side pods, a load bed or a cargo box behind the cab, mud flaps, stripes, flared guards over open
// wheels. With the template's subdivisions the body has several hundred vertices, enough for dents to show where
// the car was hit. Laid a few millimetres over the paint, in sub-meshes of their own (one material slot each, see
// BodySubmesh): the windows, dark trim (bumper strips, wheel-arch liners, the tub), head and tail lights, accent
// parts and bright metal. They are vertices of the same mesh, so dents and repairs move them with the paint.
//
// MeshDeformer dents one mesh and puts it back:
//   Accurate mode  every vertex within the dent radius of the hit moves inwards, most at the centre:
//                  offset = direction × depth × (1 − (d / R)²)², depth = strength × template strength.
//   Fast mode      the mesh is reduced to `resolution` damage points spread evenly over it (farthest-point
//                  sampling); every vertex follows the nearest damage point. A hit moves only the points within
//                  the radius, so its cost grows with the resolution, not with the vertex count.
//   In both modes no vertex ends up further than maxDeformation from where it was built.
//   Repair         moves every vertex back in a straight line, over a given time, exactly onto its original place.
#pragma once

#include <memory>
#include <vector>

#include "engine/math/vector.h"
#include "engine/render/mesh.h"
#include "vehicle/car_template.h"

namespace engine {

// Material slots of the body mesh. Slot 0 is the paint (the slot the garage recolours).
enum BodySubmesh {
    kBodyPaint = 0,
    kBodyGlass,
    kBodyTrim,
    kBodyHeadlight,
    kBodyTaillight,
    kBodyAccent,  // the look's accent colour: wings, stripes, cage, cargo box
    kBodyChrome,  // bright metal: bull bar, rails, pipes, hoops
    kBodySubmeshCount
};

std::shared_ptr<Mesh> BuildCarBodyMesh(const CarTemplate& t);
// Height of the shaped top of the lower body along the car's centre line at a car-space z.
float BodyTopAt(const CarTemplate& t, float z);
// A wheel with its axle along local X (the wheel object turns about X as it rolls).
std::shared_ptr<Mesh> BuildWheelMesh(float radius, float width);
// A rim with its axle along X: a plain disc (spokes < 3) or a star of `spokes` spokes.
std::shared_ptr<Mesh> BuildRimMesh(float radius, float width, int spokes);

class MeshDeformer {
public:
    MeshDeformer() = default;
    explicit MeshDeformer(std::shared_ptr<Mesh> mesh);

    const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
    const std::vector<Vector3>& originalVertices() const { return original_; }

    // Fast mode needs its damage points; they are (re)built here.
    void SetMode(DeformationMode mode, int resolution);
    DeformationMode mode() const { return mode_; }
    int resolution() const { return resolution_; }
    int damagePointCount() const { return static_cast<int>(points_.size()); }

    // Dents the mesh at `localPoint` (mesh space) along `localDirection` (unit, into the body).
    // Returns the number of vertices that moved.
    int Dent(const Vector3& localPoint, const Vector3& localDirection, float strength, const DamageParams& params);

    bool damaged() const { return damaged_; }
    // Largest distance of any vertex from its original place.
    float MaxOffset() const;

    // Starts putting the mesh back over `seconds` (0: at once).
    void BeginRepair(float seconds);
    // Advances a running repair; returns true when the mesh is whole (no repair running).
    bool StepRepair(float dt);
    bool repairing() const { return repairing_; }

private:
    void ApplyVertexChange();

    std::shared_ptr<Mesh> mesh_;
    std::vector<Vector3> original_;
    DeformationMode mode_ = DeformationMode::Accurate;
    int resolution_ = 0;
    // Fast mode: damage points (indices into original_), their offsets, and each vertex's point.
    std::vector<uint32_t> points_;
    std::vector<Vector3> pointOffset_;
    std::vector<uint32_t> vertexPoint_;
    std::vector<std::vector<uint32_t>> pointMembers_;
    bool damaged_ = false;
    bool repairing_ = false;
    float repairDuration_ = 0;
    float repairElapsed_ = 0;
    std::vector<Vector3> repairFrom_;
    std::vector<Vector3> repairPointFrom_;
};

}  // namespace engine
