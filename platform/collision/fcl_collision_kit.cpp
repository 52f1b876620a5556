#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/math/bv/OBB.h>
#include <fcl/narrowphase/detail/traversal/collision/intersect.h>

#include <cmath>
#include <new>
#include <vector>

#include "platform/collision/collision_kit.h"

// The library builds the oriented-box tree of a model (one triangle per leaf) and gives the box and
// triangle overlap tests. The descent over two trees is ours: the library places models rigidly, while
// the game scales each model by its instance's size, and the game wants the corners of the pair found,
// counted tests and a stop at the first contact.

struct CollisionKitModel {
    struct Triangle {
        int32_t id;
        float corners[3][3];
    };
    std::vector<Triangle> triangles; // in the order added, which is the library's primitive order
    fcl::BVHModel<fcl::OBBd> tree;
    bool ended = false;
    uint64_t countedBytes = 0; // what the model added to gBytes
};

namespace {

using Tree = fcl::BVHModel<fcl::OBBd>;
using Node = fcl::BVNode<fcl::OBBd>;
using fcl::Matrix3d;
using fcl::Vector3d;

uint64_t gBytes = 0;

// Brings the model's share of gBytes up to what it holds now: its triangle array, and the library's
// vertices, corner indices, boxes and leaf order.
void recount(CollisionKitModel* model)
{
    const Tree& tree = model->tree;
    uint64_t bytes = sizeof(CollisionKitModel);
    bytes += model->triangles.capacity() * sizeof(CollisionKitModel::Triangle);
    bytes += static_cast<uint64_t>(tree.num_vertices) * sizeof(Vector3d);
    bytes += static_cast<uint64_t>(tree.num_tris) * sizeof(fcl::Triangle);
    const uint64_t boxes = static_cast<uint64_t>(tree.getNumBVs());
    bytes += boxes * sizeof(Node);
    if (boxes > 0)
        bytes += static_cast<uint64_t>(tree.num_tris) * sizeof(unsigned int);
    gBytes = gBytes - model->countedBytes + bytes;
    model->countedBytes = bytes;
}

CollisionKitModel* fcl_new_model()
{
    try {
        auto* model = new CollisionKitModel;
        if (model->tree.beginModel() != fcl::BVH_OK) {
            delete model;
            return nullptr;
        }
        recount(model);
        return model;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Vector3d point(const float p[3])
{
    return Vector3d(p[0], p[1], p[2]);
}

bool fcl_add_triangle(
    CollisionKitModel* model, const float p1[3], const float p2[3], const float p3[3], int32_t id)
{
    if (!model || model->ended)
        return false;
    try {
        // The array doubles its capacity when full, starting at one triangle.
        std::vector<CollisionKitModel::Triangle>& triangles = model->triangles;
        if (triangles.size() == triangles.capacity())
            triangles.reserve(triangles.empty() ? 1 : 2 * triangles.capacity());
        if (model->tree.addTriangle(point(p1), point(p2), point(p3)) != fcl::BVH_OK) {
            recount(model);
            return false;
        }
        CollisionKitModel::Triangle triangle = {id, {}};
        for (int i = 0; i < 3; ++i) {
            triangle.corners[0][i] = p1[i];
            triangle.corners[1][i] = p2[i];
            triangle.corners[2][i] = p3[i];
        }
        triangles.push_back(triangle);
        recount(model);
        return true;
    } catch (const std::bad_alloc&) {
        recount(model);
        return false;
    }
}

void fcl_end_model(CollisionKitModel* model)
{
    if (!model || model->ended)
        return;
    model->ended = true;
    // An empty model gets no tree; it never collides.
    if (model->triangles.empty())
        return;
    try {
        if (model->tree.endModel() != fcl::BVH_OK)
            model->triangles.clear();
    } catch (const std::bad_alloc&) {
        model->triangles.clear();
    }
    recount(model);
}

void fcl_free_model(CollisionKitModel* model)
{
    if (!model)
        return;
    gBytes -= model->countedBytes;
    delete model;
}

// One descent over two trees. Model 1 is mapped into model 2's coordinates by q = k * rotation * p +
// translation; the boxes are tested there.
struct Descent {
    const CollisionKitModel* model1;
    const CollisionKitModel* model2;
    Matrix3d rotation;
    Vector3d translation;
    double k;
    bool first;
    CollisionKitResults* results;

    bool disjoint(const Node& n1, const Node& n2) const
    {
        const fcl::OBBd& b1 = n1.bv;
        const fcl::OBBd& b2 = n2.bv;
        const Matrix3d axes = b2.axis.transpose() * (rotation * b1.axis);
        const Vector3d centre = b2.axis.transpose() * (k * (rotation * b1.To) + translation - b2.To);
        return fcl::obbDisjoint<double>(axes, centre, b2.extent, std::abs(k) * b1.extent);
    }

    void leaf(int t1, int t2)
    {
        ++results->triangleTests;
        const Tree& tree1 = model1->tree;
        const Tree& tree2 = model2->tree;
        const fcl::Triangle& i1 = tree1.tri_indices[t1];
        const fcl::Triangle& i2 = tree2.tri_indices[t2];
        Vector3d p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = k * (rotation * tree1.vertices[i1[c]]) + translation;
        if (!fcl::detail::Intersect<double>::intersect_Triangle(
                p[0], p[1], p[2], tree2.vertices[i2[0]], tree2.vertices[i2[1]], tree2.vertices[i2[2]]))
            return;
        const auto& c1 = model1->triangles[static_cast<size_t>(t1)].corners;
        const auto& c2 = model2->triangles[static_cast<size_t>(t2)].corners;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 3; ++i) {
                results->sum1[i] += c1[c][i];
                results->sum2[i] += c2[c][i];
            }
        ++results->contacts;
    }

    bool done() const { return first && results->contacts > 0; }

    void descend(int b1, int b2)
    {
        if (done())
            return;
        ++results->boxTests;
        const Node& n1 = model1->tree.getBV(b1);
        const Node& n2 = model2->tree.getBV(b2);
        if (disjoint(n1, n2))
            return;
        const bool leaf1 = n1.isLeaf();
        const bool leaf2 = n2.isLeaf();
        if (leaf1 && leaf2) {
            leaf(n1.primitiveId(), n2.primitiveId());
            return;
        }
        if (leaf2 || (!leaf1 && k * k * n1.bv.size() > n2.bv.size())) {
            descend(n1.leftChild(), b2);
            descend(n1.rightChild(), b2);
        } else {
            descend(b1, n2.leftChild());
            descend(b1, n2.rightChild());
        }
    }
};

Matrix3d matrix(const double m[9])
{
    Matrix3d r;
    r << m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8];
    return r;
}

int32_t fcl_collide(const double r1[9], const double t1[3], double s1, const CollisionKitModel* model1,
    const double r2[9], const double t2[3], double s2, const CollisionKitModel* model2, int32_t flag,
    CollisionKitResults* results)
{
    *results = {};
    if (!model1 || !model2 || !model1->ended || !model2->ended)
        return kCollideNotProcessed;
    if (model1->triangles.empty() || model2->triangles.empty())
        return kCollideDone;
    // A model of no size (or of a size that is no number) touches nothing.
    if (!(std::isfinite(s1) && std::isfinite(s2) && s1 != 0.0 && s2 != 0.0))
        return kCollideDone;
    const Matrix3d rotation2 = matrix(r2);
    const Vector3d offset(t1[0] - t2[0], t1[1] - t2[1], t1[2] - t2[2]);
    Descent descent = {model1, model2, rotation2.transpose() * matrix(r1),
        rotation2.transpose() * offset / s2, s1 / s2, flag == kCollideFirstContact, results};
    descent.descend(0, 0);
    return kCollideDone;
}

uint64_t fcl_memory_bytes()
{
    return gBytes;
}

int32_t fcl_triangle_count(const CollisionKitModel* model)
{
    return model ? static_cast<int32_t>(model->triangles.size()) : 0;
}

bool fcl_triangle(const CollisionKitModel* model, int32_t index, int32_t* id, float corners[3][3])
{
    if (!model || index < 0 || static_cast<size_t>(index) >= model->triangles.size())
        return false;
    const CollisionKitModel::Triangle& triangle = model->triangles[static_cast<size_t>(index)];
    *id = triangle.id;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            corners[c][i] = triangle.corners[c][i];
    return true;
}

} // namespace

const PlatformCollisionKit kFclCollisionKit = {fcl_new_model, fcl_add_triangle, fcl_end_model, fcl_free_model,
    fcl_collide, fcl_memory_bytes, fcl_triangle_count, fcl_triangle};
