param float4 A : Foo = 1 2 3
technique T {
 pass {
 vertex <<<
 void main() {}
