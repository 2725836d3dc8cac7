// The stream's script table as the host receives it: the Reconcile entry
// byte for byte, the library reference, one enciphered entry per type of
// the library in the host's order, the pieces' lengths, the terminator, and
// the host's script service reading each entry back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stream/scripts.h"

namespace {

// The library's types in the order the host expects their entries.
const char* const kTypeNames[] = {
    // 12 parameter and option types
    "Components", "YesNo", "TimeScalerParameter", "PropertyMode", "FlashSmoothTol", "FlashMode",
    "LiqIDMethodParam", "OnOff", "EfficType", "DistTypes", "ValidFWPhaseType", "PolKineticsMethod",
    // 53 variable types
    "conc_mole", "conc_mass", "conductivity", "cp_mol", "dens_mass", "dens_mass_liq", "dens_mass_vap",
    "dens_mol", "dens_mol_liq", "dens_mol_vap", "enth_mass", "enth_mol", "enth_mol_liq", "enth_mol_vap",
    "entr_mol", "fraction", "liqfraction", "massfraction", "massfraction_wide", "molefraction",
    "molefraction_wide", "vapfraction", "vapfraction_wide", "solfraction", "flow_mass", "flow_mol",
    "flow_mol_rev", "flow_vol", "flow_vol_rev", "holdup_mass", "holdup_mol", "k_value", "molweight", "notype",
    "percent", "ph", "phasefactor", "positive", "pos_small", "pos_large", "pressure", "ratio_", "vol_mol",
    "vol_mol_liq", "temperature", "viscosity", "volume", "cat_fraction", "PolAttributes", "seg_mass",
    "smom_mass", "tmom_mass", "zmom_mass",
    // 87 procedures
    "pCrit_Press", "pCrit_Temp", "pDewt", "pFlash", "pFlash3", "pFlash3kc", "pFlash3PH", "pFlash3PHKC",
    "pFlash3PV", "pFlash3PVKC", "pFlash3TV", "pFlash3TVKC", "pFlashPH", "pFlashPV", "pFlashTV", "pKlwValues",
    "pVap_Pressure", "pKValues_Wat", "pMolWeight", "pMolWeights", "ppH", "pTrueCmpVLS", "pCond_Liqp",
    "pKValuesp_mol", "pKValuesp_Wat", "pKlwValuesp", "pMolWeights_seg", "pEnth_Mol_Liqp", "pCp_Mol_Liqp",
    "pDens_Mol_Liqp", "pentr_mol_liqp", "pvisc_mol_liqp", "pEnth_Mol_VapP", "pDens_Mol_VapP", "pFlashp_mol",
    "pFlashTVp", "pFlashPVp", "pFlashPHp", "pFlash3p_mol", "pFlash3PVp", "pFlash3TVp", "pFlash3PHp", "pPropZ",
    "pPropZPct", "pPropZPPct", "pEnth_Mol_Vap", "pEnth_Mol_Liq", "pEnth_Mol_Wat", "pEntr_Mol_Vap",
    "pEntr_Mol_Liq", "pDens_Mol_Vap", "pDens_Mol_Liq", "pDens_Mol_Wat", "pCond_Vap", "pCond_Liq", "pVisc_Vap",
    "pVisc_Liq", "pCp_Mol_Vap", "pCp_Mol_Liq", "pKValues", "pPhaseFac", "pCopy1", "pCopyZ", "pyKx", "pyKxp",
    "pyKx_wat", "pyKx_murphree", "pyKx_murphree_wat", "pyKxl", "pyKx_murphreel", "pFlash2_par", "pFlash3kc_par",
    "pFlash2w_par", "pLiquid_par", "pLWE_par", "pVapor_par", "pKValuesl", "pKValues_Watl", "pEnth_Mol_Vapl",
    "pEnth_Mol_Liql", "pDens_Mass_Liql", "pDens_Mol_Vapl", "pEnth_Mol_Watl", "pDens_Mass_Watl", "pKlwValuel",
    "pMolweightl", "pSolMode",
    // 5 port types
    "MainPort", "MoleFractionPort", "MaterialPort", "MaterialPortR", "MaterialPortRP",
    // 10 model types
    "Props_liquid", "Props_vapor", "Props_flash2", "Props_flash3", "Props_flash2w", "Props_lwe",
    "StrmSensor", "Assay", "Blend", "Orvalen",
};

// Sends a name through the script service and returns the answer as a narrow string. Widening and
// narrowing go character by character, so this suits plain ASCII text only. A null answer and an
// empty one both come back as "", so a caller can't tell them apart.
std::string Ask(const char* name, int index = 0) {
    std::u16string wide(name, name + std::strlen(name));
    const unsigned short* text = stream::BuildScriptTable(reinterpret_cast<const unsigned short*>(wide.c_str()), index);
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text);
    return out;
}

// Collects pointers to the script objects up to, but not including, the first one whose First() is
// negative. The walk has no other bound, so it relies on that terminator being there. Since the
// objects are contiguous, the size of the result is also the terminator's index.
std::vector<const KZ_Script*> Entries() {
    std::vector<const KZ_Script*> entries;
    for (const KZ_Script* s = stream::ScriptObjects(); s->First() >= 0; ++s) entries.push_back(s);
    return entries;
}

TEST(ScriptTable, ReconcileLibraryReferenceAndTerminator) {
    const std::vector<const KZ_Script*> entries = Entries();
    // An assertion rather than an expectation, because the lines below index entries[0] and
    // entries[1]. The 2 stands for Reconcile and the library reference, which come before the
    // types.
    ASSERT_EQ(entries.size(), 2u + std::size(kTypeNames));
    EXPECT_EQ(entries[0]->First(), 0);
    EXPECT_EQ(entries[0]->Length(), 656);
    EXPECT_EQ(entries[1]->First(), 22);
    // The library reference has a name but no text, and its length is -1, not 0. It takes two
    // slots: the name in 22 and a null in 23.
    EXPECT_EQ(entries[1]->Length(), -1);
    const KZ_Script& terminator = *(stream::ScriptObjects() + entries.size());
    EXPECT_EQ(terminator.First(), -1);
    EXPECT_EQ(terminator.Length(), 0);
    const char* const* table = stream::ScriptTable();
    EXPECT_STREQ(table[0], "Reconcile");
    EXPECT_STREQ(table[22], "Basekit.vrnl");
    // Slot 21 is the null that closes Reconcile, just before the next entry's name in slot 22.
    EXPECT_EQ(table[21], nullptr);
    EXPECT_EQ(table[23], nullptr);
    // The last entry is followed by three null slots in all.
    const std::size_t slots = stream::ScriptTableSlots();
    EXPECT_EQ(table[slots - 1], nullptr);
    EXPECT_EQ(table[slots - 2], nullptr);
    EXPECT_EQ(table[slots - 3], nullptr);
    // The slot before the three nulls must be filled, which proves there are exactly three: the
    // null that closes the last entry and two more.
    EXPECT_NE(table[slots - 4], nullptr);
}

TEST(ScriptTable, ReconcileReadsBackAsStored) {
    const std::string expected =
        "RECONCILE\n\nFunction RECONCILE\n SET RTCOMPS = ComponentList.components\n  FOR each comp in rtcomps\n"
        "   IF (CompBasis.value = \"Mole-Frac\") THEN\n    ZR(comp).value = Zn(comp).value\n"
        "   ELSEIF (CompBasis.value = \"Mass-Frac\") THEN\n    ZmR(comp).value = Zmn(comp).value\n"
        "   ELSEIF (CompBasis.value = \"StdVol-Frac\") THEN\n    ZvlstdR(comp).value = Zvlstdn(comp).value\n"
        "   ELSEIF (CompBasis.value = \"Mole-Flow\") THEN\n    FcR(comp).value = Fcn(comp).value\n"
        "   ELSEIF (CompBasis.value = \"Mass-Flow\") THEN\n    FmcR(comp).value = Fmcn(comp).value\n"
        "   ELSEIF (CompBasis.value = \"StdVol-Flow\") THEN\n    FvlstdcR(comp).value = Fvlstdcn(comp).value\n"
        "   END IF\n  Next\nEnd Function \n";
    // Checks the literal above against the length the table reports for Reconcile, so a slip in
    // typing the expected text shows up here as well as in the comparison.
    EXPECT_EQ(expected.size(), 656u);
    EXPECT_EQ(Ask("Reconcile"), expected);
    // The lookup finds the entry whatever the case of the name.
    EXPECT_EQ(Ask("RECONCILE"), expected);
    // Reconcile answers at index 0 only; the next index gives no text.
    EXPECT_EQ(Ask("Reconcile", 1), "");
}

TEST(ScriptTable, OneEnciphered256CharacterPiecedEntryPerType) {
    const std::vector<const KZ_Script*> entries = Entries();
    ASSERT_EQ(entries.size(), 2u + std::size(kTypeNames));
    // First slot after the library reference: its name is in 22 and its null in 23. From here the
    // loop predicts where each entry starts from the sizes of those before it.
    int slot = 24;
    for (std::size_t i = 0; i < std::size(kTypeNames); ++i) {
        const KZ_Script& entry = *entries[i + 2];
        SCOPED_TRACE(kTypeNames[i]);
        EXPECT_EQ(entry.First(), slot);
        EXPECT_EQ(entry.Name(), kTypeNames[i]);
        EXPECT_TRUE(entry.Enciphered());
        const std::vector<std::string> pieces = entry.Pieces();
        ASSERT_FALSE(pieces.empty());
        long length = 0;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            length += static_cast<long>(pieces[p].size());
            // Only the last piece may be short. A text of 600 characters would be stored as 256,
            // 256 and 88.
            if (p + 1 < pieces.size()) {
                EXPECT_EQ(pieces[p].size(), 256u);
            }
            EXPECT_LE(pieces[p].size(), 256u);
        }
        // The length counts the characters of the stored pieces alone, without the name or the
        // closing null.
        EXPECT_EQ(entry.Length(), length);
        // The text states its type, and is not stored as it reads.
        const std::string text = Ask(kTypeNames[i]);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the answer for YesNo must begin with "YesNo: ".
        EXPECT_EQ(text.rfind(std::string(kTypeNames[i]) + ": ", 0), 0u) << text;
        std::string stored;
        for (const std::string& p : pieces) stored += p;
        EXPECT_NE(stored, text);
        // An entry takes one slot for its name, one per piece and one for its null. With a single
        // piece, an entry at 24 puts the next at 27.
        slot += static_cast<int>(pieces.size()) + 2;
    }
    // The stream's own entry lists its members and needs several pieces.
    EXPECT_GT(entries.back()->Pieces().size(), 1u);
    EXPECT_NE(Ask("Orvalen").find("IN_F, OUT_P, VALIDPHASES"), std::string::npos);
}

TEST(ScriptTable, BuiltOnceAndSharedByEveryRequest) {
    const KZ_Script* first = stream::ScriptObjects();
    // A request made between the two calls must not cause the objects to be built again at another
    // address.
    Ask("YesNo");
    EXPECT_EQ(stream::ScriptObjects(), first);
    std::u16string name(u"YesNo");
    const auto* a = stream::BuildScriptTable(reinterpret_cast<const unsigned short*>(name.c_str()), 0);
    const auto* b = stream::BuildScriptTable(reinterpret_cast<const unsigned short*>(name.c_str()), 0);
    // Compares addresses, not text: repeated requests for one name share a single buffer, so a
    // caller must not treat the result as its own copy.
    EXPECT_EQ(a, b);
    EXPECT_EQ(Ask("YesNo"), "YesNo: parameter type, an option (a text). Valid values: No, Yes. Default: Yes.");
}

}  // namespace
