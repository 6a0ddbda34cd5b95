/*
 * Holds a fixed, built-in catalogue of human genes and answers two kinds of request on it: the
 * whole list, or one gene looked up by symbol. Both hand out views into the same constant array,
 * so nothing is copied and a span or pointer obtained here stays valid for the life of the
 * program. No code here writes to the array, so neither function takes a lock and they can be
 * called in any order. Rows are filled by position, without field names, so a new row must give
 * its values in the order in which Gene declares its members.
 */
#include "DemoGenes.h"

#include <QString>

namespace backend::demo {

namespace {

// GRCh38 places of each gene's main transcript.
const Gene table[] = {
    {"ABL1", "chr9", 130713946, 130887675, "+", "ENST00000318560", 11, true,
     "A cytoplasmic and nuclear tyrosine kinase; its fusion with BCR drives chronic myeloid "
     "leukaemia.", 1130},
    {"ACTB", "chr7", 5526409, 5563902, "-", "ENST00000646664", 6, false,
     "Beta-actin, a highly conserved cytoskeletal protein found in all eukaryotic cells.", 375},
    {"AFF1", "chr4", 86935002, 87141054, "+", "ENST00000307808", 20, true,
     "A transcription elongation factor; the t(4;11) fuses it to KMT2A in infant acute lymphoblastic "
     "leukaemia.", 1210},
    {"ALK", "chr2", 29192774, 29921586, "-", "ENST00000389048", 29, true,
     "A receptor tyrosine kinase, fused to NPM1 in anaplastic large cell lymphoma.", 1620},
    {"ASXL1", "chr20", 32358330, 32439319, "+", "ENST00000375687", 13, true,
     "A chromatin regulator; its truncating mutations mark poor-risk myeloid disease.", 1541},
    {"BCR", "chr22", 23180365, 23318037, "+", "ENST00000305877", 23, true,
     "A GTPase-activating protein; the Philadelphia chromosome fuses it to ABL1.", 1271},
    {"BRAF", "chr7", 140719327, 140924929, "-", "ENST00000646891", 18, true,
     "A serine/threonine kinase of the MAPK pathway; V600E is common in melanoma.", 766},
    {"BRCA1", "chr17", 43044295, 43125483, "-", "ENST00000357654", 23, true,
     "A nuclear phosphoprotein that maintains genomic stability through DNA repair.", 1863},
    {"BRCA2", "chr13", 32315474, 32400266, "+", "ENST00000380152", 27, true,
     "A DNA repair protein of homologous recombination; its germline loss predisposes to breast and "
     "ovarian cancer.", 3418},
    {"CALR", "chr19", 12938578, 12944489, "+", "ENST00000316448", 9, true,
     "Calreticulin, a chaperone of the endoplasmic reticulum; exon 9 frameshifts drive "
     "myeloproliferative neoplasms.", 417},
    {"CDKN2A", "chr9", 21967752, 21995301, "-", "ENST00000304494", 3, true,
     "Encodes p16INK4a and p14ARF, two tumour suppressors often deleted in cancer.", 156},
    {"CDKN2B", "chr9", 22002903, 22009313, "-", "ENST00000276925", 2, true,
     "Encodes p15INK4b, a CDK inhibitor deleted with CDKN2A at 9p21.", 138},
    {"CEBPA", "chr19", 33299934, 33302534, "-", "ENST00000498907", 1, true,
     "A myeloid differentiation factor; biallelic mutations define a subtype of acute myeloid "
     "leukaemia.", 358},
    {"DNMT3A", "chr2", 25227855, 25342590, "-", "ENST00000321117", 23, true,
     "A de novo DNA methyltransferase; its R882 hotspot is mutated in acute myeloid leukaemia.", 912},
    // Its description has an empty summary.
    {"EFNB3", "chr17", 7705200, 7711387, "+", "ENST00000226091", 5, false, "", 340},
    {"EGFR", "chr7", 55019017, 55211628, "+", "ENST00000275493", 28, true,
     "The epidermal growth factor receptor, a transmembrane tyrosine kinase.", 1210},
    {"ETV6", "chr12", 11649674, 11895377, "+", "ENST00000396373", 8, true,
     "An ETS transcriptional repressor, fused to RUNX1 in childhood leukaemia and to NTRK3 in "
     "secretory carcinoma.", 452},
    {"FHIT", "chr3", 59747277, 61251459, "-", "ENST00000468189", 10, true,
     "A histidine triad protein across the FRA3B fragile site, disrupted in many carcinomas.", 147},
    {"FLT3", "chr13", 28003274, 28100592, "-", "ENST00000241453", 24, true,
     "A receptor tyrosine kinase of blood progenitors; internal tandem duplications are common in "
     "acute myeloid leukaemia.", 993},
    {"GAPDH", "chr12", 6534512, 6538374, "+", "ENST00000229239", 9, false,
     "Glyceraldehyde-3-phosphate dehydrogenase, an enzyme of glycolysis.", 335},
    {"IDH1", "chr2", 208236227, 208255071, "-", "ENST00000345146", 10, true,
     "Cytosolic isocitrate dehydrogenase; R132 mutations make the oncometabolite 2-hydroxyglutarate.", 414},
    {"IDH2", "chr15", 90083045, 90102477, "-", "ENST00000330062", 11, true,
     "Mitochondrial isocitrate dehydrogenase; R140 and R172 mutations occur in acute myeloid "
     "leukaemia.", 452},
    {"JAK2", "chr9", 4985033, 5128183, "+", "ENST00000381652", 25, true,
     "A tyrosine kinase of cytokine receptors; V617F drives myeloproliferative neoplasms.", 1132},
    {"KMT2A", "chr11", 118436490, 118526832, "+", "ENST00000534358", 36, true,
     "A histone methyltransferase; 11q23 rearrangements fuse it to many partners in acute "
     "leukaemia.", 3969},
    {"KRAS", "chr12", 25205246, 25250929, "-", "ENST00000256078", 5, true,
     "A small GTPase of the RAS family; its activating mutations are common in cancer.", 189},
    {"MLLT1", "chr19", 6210378, 6279959, "-", "ENST00000252674", 12, true,
     "A subunit of the super elongation complex; the t(11;19) fuses it to KMT2A.", 559},
    {"MPL", "chr1", 43337818, 43354466, "+", "ENST00000372470", 12, true,
     "The thrombopoietin receptor; W515 mutations occur in myeloproliferative neoplasms.", 635},
    {"MYC", "chr8", 127735434, 127742951, "+", "ENST00000377970", 3, true,
     "A transcription factor that regulates cell growth; amplified or translocated in many "
     "tumours.", 439},
    {"MYCN", "chr2", 15940550, 15947004, "+", "ENST00000281043", 3, true,
     "A MYC family transcription factor amplified in neuroblastoma.", 464},
    {"NPM1", "chr5", 171387116, 171411810, "+", "ENST00000296930", 11, true,
     "Nucleophosmin, a nucleolar chaperone; exon 12 frameshifts move it to the cytoplasm in acute "
     "myeloid leukaemia.", 294},
    {"NRAS", "chr1", 114704469, 114716771, "-", "ENST00000369535", 7, true,
     "A small GTPase of the RAS family; codon 12, 13 and 61 mutations occur in myeloid leukaemia "
     "and melanoma.", 189},
    {"NTRK3", "chr15", 87859751, 88256768, "-", "ENST00000629765", 20, true,
     "The neurotrophin receptor TrkC, whose kinase ETV6 fusions carry.", 839},
    {"PIK3CA", "chr3", 179148114, 179240093, "+", "ENST00000263967", 21, true,
     "The catalytic subunit of PI3K alpha; its helical and kinase domain hotspots are common in "
     "carcinomas.", 1068},
    {"PTEN", "chr10", 87863438, 87971930, "+", "ENST00000371953", 9, true,
     "A phosphatase that antagonises PI3K signalling; a frequently lost tumour suppressor.", 403},
    {"RB1", "chr13", 48303747, 48481890, "+", "ENST00000267163", 27, true,
     "The retinoblastoma protein, a cell-cycle gatekeeper lost in retinoblastoma and many "
     "carcinomas.", 928},
    {"RUNX1", "chr21", 34787801, 36004667, "-", "ENST00000675419", 9, true,
     "A blood-forming transcription factor, translocated and mutated in leukaemia.", 480},
    {"SF3B1", "chr2", 197388515, 197435079, "-", "ENST00000335508", 25, true,
     "A core spliceosome protein; K700E marks myelodysplastic syndrome with ring sideroblasts.", 1304},
    {"SS18", "chr18", 26016253, 26090648, "-", "ENST00000415083", 11, true,
     "A subunit of the BAF chromatin remodelling complex; the t(X;18) fuses it to SSX1 in synovial "
     "sarcoma.", 418},
    {"SSX1", "chrX", 48254886, 48267115, "+", "ENST00000376925", 6, true,
     "A cancer-testis antigen, the partner of SS18 in synovial sarcoma.", 188},
    {"TET2", "chr4", 105145875, 105279816, "+", "ENST00000380013", 11, true,
     "A methylcytosine dioxygenase; its loss-of-function mutations are frequent in myeloid "
     "neoplasms.", 2002},
    {"TP53", "chr17", 7661779, 7687538, "-", "ENST00000269305", 11, true,
     "The tumour suppressor p53, which responds to cellular stress by arresting the cell cycle.", 393},
};

} // namespace

// The span takes its length from the array itself, so a row added to the table shows up here with
// no count to update. Callers see the rows in table order, which is alphabetical by symbol from
// ABL1 to TP53; a new row should go in its alphabetical place if that order is to hold. The span
// owns nothing and gives read-only access.
std::span<const Gene> genes() { return table; }

// Finds a gene by its full symbol, ignoring case, so "bcr", "Bcr" and "BCR" all give the same row.
// The result points into the table: the caller must not delete it, and may keep it after the
// string behind the name is gone. Two lookups of one gene return the same address. The name is
// compared as it comes, without trimming, so " TP53" with a leading space is not found.
const Gene *gene(QStringView name)
{
    // Loops by reference because the address of the element is returned; with a copy in g, the
    // pointer would dangle as soon as the function ended. The scan goes from the top and stops at
    // the first match, so a second row with the same symbol could be listed by genes() but never
    // found here. The comparison covers the whole string: "myc" passes over MPL, matches MYC and
    // stops, while "mycn" fails on MYC and matches the row after it. The search doesn't depend on
    // the alphabetical order.
    for (const Gene &g : table)
        if (name.compare(QLatin1String(g.name), Qt::CaseInsensitive) == 0)
            return &g;
    // Reached when no row matches, so callers have to test for null before they use the result. A
    // partial symbol such as "BRCA" ends here although BRCA1 and BRCA2 are listed, and so does a
    // name that appears only in a description, such as "TrkC" for NTRK3. An empty or null name
    // ends here too, since no row has an empty symbol. This differs from EFNB3, which is found and
    // returns a valid row whose descriptive text happens to be empty.
    return nullptr;
}

} // namespace backend::demo
