#pragma once
// AdditiveAnimController: plays an animation as a difference. Each bone gets the change between
// the animation's local pose at the current time and at time 0, so a gesture adds to whatever
// motion lies under it. It keeps the overlay's clock, envelope and record; in the class registry
// its base is BaseController, so a test for the overlay class does not take it.

#include "Common/anim/OverlayAnimController.h"
#include "Common/math/Pose.h"

class AdditiveAnimController : public OverlayAnimController
{
    VEK_DECLARE_CLASS(AdditiveAnimController)

    // Room of the descriptor list of one pose generation.
    static constexpr int kMaxDescriptors = 1000;

    AdditiveAnimController() = default;
    ~AdditiveAnimController() override;
    AdditiveAnimController(const AdditiveAnimController&) = delete;
    AdditiveAnimController& operator=(const AdditiveAnimController&) = delete;

    // The bones' change is applied by CompositeMatrices: with any bone descriptor in the list this
    // does nothing; otherwise it samples like an overlay.
    void CompositeDOF(DOFcompositor& dof) override;
    // Applies the change of one bone: M := M * reference^-1 * current, keeping M's scale. Bone 1
    // first samples both pose sets (once per matrix build); bone 0 and bones without a parent are
    // left alone.
    void CompositeMatrices(Matrix3* aMatrices, int nBone) override;
    // One local pose per bone of the owner: the defaults of its mesh set's bone set blended toward
    // the animation at the controller's time and weight.
    void GeneratePoses(Pose* aPoses) const;
    // Frees both pose sets, then the overlay's clean-up.
    void Destroy() override;

    Pose* m_pCurrentPoses = nullptr;   // owned, m_nPoses long: the animation at the current time
    Pose* m_pReferencePoses = nullptr; // owned, m_nPoses long: the animation at time 0
    int m_nPoses = 0;

private:
    // Sizes both pose sets to the owner's bone count, reallocating after a skeleton change; false
    // when the owner has no skeleton.
    bool FitPoses();
    void FreePoses();
};
